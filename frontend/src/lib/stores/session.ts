// The session state every view reads, and the only actions that change it.

import { derived, writable } from 'svelte/store';
import { api } from '../api';
import type { APIResult, Brand, LoginData, SessionData, User } from '../types';

export const currentUser = writable<User | null>(null);
export const brandList = writable<Brand[]>([]);
export const activeBrandId = writable<number | null>(null);
export const isAuthenticated = writable(false);
export const isLoading = writable(true);

/**
 * The active brand: none without brands or without an active id (0 counts as
 * none); the brand with that id; the first brand when no brand has it.
 */
export function pickActiveBrand(brands: Brand[], id: number | null): Brand | null {
  if (brands.length === 0 || !id) return null;
  return brands.find((brand) => brand.id === id) ?? brands[0];
}

export const currentBrand = derived([brandList, activeBrandId], ([$brands, $id]) => pickActiveBrand($brands, $id));

/** Asks the program whether a session exists and loads it. */
export async function checkSession(): Promise<void> {
  isLoading.set(true);
  try {
    const authenticated = await api.IsAuthenticated();
    isAuthenticated.set(authenticated);
    if (authenticated) {
      currentUser.set(await api.GetCurrentUser());
      const brands = await api.GetBrands();
      if (brands.success) brandList.set(brands.data ?? []);
      activeBrandId.set(await api.GetActiveBrandID());
    }
  } catch (err) {
    console.error('Auth check failed:', err);
    isAuthenticated.set(false);
  } finally {
    isLoading.set(false);
  }
}

function enterSession(data: SessionData): void {
  currentUser.set(data.user);
  const brands = data.brands ?? [];
  brandList.set(brands);
  // Without brands the active brand stays what it was.
  if (brands.length > 0) activeBrandId.set(brands[0].id);
  isAuthenticated.set(true);
}

function isChallenge(data: LoginData | undefined): boolean {
  return !!data && 'mfa_required' in data && data.mfa_required === true;
}

export async function signIn(email: string, password: string): Promise<APIResult<LoginData>> {
  const result = await api.Login(email, password);
  if (result.success && result.data && !isChallenge(result.data)) enterSession(result.data as SessionData);
  return result;
}

export async function submitMfaCode(mfaToken: string, code: string): Promise<APIResult<SessionData>> {
  const result = await api.VerifyMFA(mfaToken, code);
  if (result.success && result.data) enterSession(result.data);
  return result;
}

export async function signInWithGoogle(): Promise<APIResult<SessionData>> {
  const result = await api.LoginWithGoogle();
  if (result.success && result.data) enterSession(result.data);
  return result;
}

export async function changeBrand(brandId: number): Promise<APIResult> {
  const result = await api.SwitchBrand(brandId);
  if (result.success) activeBrandId.set(brandId);
  return result;
}

/** Ends the session; the page signs out even when the program call fails. */
export async function signOut(): Promise<void> {
  try {
    await api.Logout();
  } catch (err) {
    console.error('Logout failed:', err);
  } finally {
    currentUser.set(null);
    brandList.set([]);
    activeBrandId.set(null);
    isAuthenticated.set(false);
  }
}

/** The program ended the session: back to sign-in, the rest stays until the next sign-in. */
export function sessionEndedByProgram(): void {
  isAuthenticated.set(false);
}
