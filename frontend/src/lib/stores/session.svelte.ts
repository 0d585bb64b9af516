// The session state every view reads, and the only actions that change it.
//
// Components read the runes object: `session.currentUser`,
// `session.currentBrand`.

import { api } from '../api';
import type { APIResult, Brand, LoginData, SessionData, User } from '../types';
import { field } from './field.svelte';
import { showError } from './toasts';

const user = field<User | null>(null);
const brands = field<Brand[]>([]);
const activeId = field<number | null>(null);
const authenticated = field(false);
const loading = field(true);

/**
 * The active brand: none without brands or without an active id (0 counts as
 * none); the brand with that id; the first brand when no brand has it.
 */
export function pickActiveBrand(list: Brand[], id: number | null): Brand | null {
  if (list.length === 0 || !id) return null;
  return list.find((brand) => brand.id === id) ?? list[0];
}

const activeBrand = $derived(pickActiveBrand(brands.value, activeId.value));

export const session = {
  get currentUser() {
    return user.value;
  },
  get brandList() {
    return brands.value;
  },
  get activeBrandId() {
    return activeId.value;
  },
  get isAuthenticated() {
    return authenticated.value;
  },
  get isLoading() {
    return loading.value;
  },
  get currentBrand() {
    return activeBrand;
  },
};

/** Asks the program whether a session exists and loads it. */
export async function checkSession(): Promise<void> {
  loading.value = true;
  try {
    const signedIn = await api.IsAuthenticated();
    authenticated.value = signedIn;
    if (signedIn) {
      user.value = await api.GetCurrentUser();
      const result = await api.GetBrands();
      if (result.success) brands.value = result.data ?? [];
      activeId.value = await api.GetActiveBrandID();
    }
  } catch (err) {
    console.error('Auth check failed:', err);
    authenticated.value = false;
  } finally {
    loading.value = false;
  }
}

function enterSession(data: SessionData): void {
  user.value = data.user;
  const list = data.brands ?? [];
  brands.value = list;
  // Without brands the active brand stays what it was.
  if (list.length > 0) activeId.value = list[0].id;
  authenticated.value = true;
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
  if (result.success) activeId.value = brandId;
  return result;
}

const SWITCH_FAILED = 'Failed to switch brand';

/** `changeBrand` for the brand menus: a refused switch keeps the brand and says why. */
export async function switchBrand(brandId: number): Promise<void> {
  try {
    const result = await changeBrand(brandId);
    if (!result.success) showError(result.error || SWITCH_FAILED);
  } catch (err) {
    showError(SWITCH_FAILED, { details: String(err) });
  }
}

/** Ends the session; the page signs out even when the program call fails. */
export async function signOut(): Promise<void> {
  try {
    await api.Logout();
  } catch (err) {
    console.error('Logout failed:', err);
  } finally {
    user.value = null;
    brands.value = [];
    activeId.value = null;
    authenticated.value = false;
  }
}

/** The program ended the session: back to sign-in, the rest stays until the next sign-in. */
export function sessionEndedByProgram(): void {
  authenticated.value = false;
}
