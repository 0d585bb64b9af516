import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, setBridge, type Transport } from '../bridge';
import type { Brand, User } from '../types';
import { changeBrand, checkSession, pickActiveBrand, session, signIn, signOut, switchBrand } from './session';
import { toastState } from './toasts';

const brand = (id: number, name = `Brand ${id}`): Brand => ({
  id,
  name,
  slug: '',
  description: '',
  logo_url: '',
  color: '',
  timezone: '',
  is_active: true,
});

const user: User = {
  id: 7,
  email: 'ada@example.com',
  first_name: 'Ada',
  last_name: 'Lovelace',
  profile_picture: '',
  account_tier: '',
  credits: 0,
  is_staff: false,
  is_superuser: false,
  mfa_enabled: false,
};

/** A program stand-in: each operation answers from the table, in call order. */
function stubProgram(answers: Record<string, (...args: any[]) => unknown>) {
  const calls: string[] = [];
  const transport: Transport = {
    async call(op, args) {
      calls.push(op);
      const answer = answers[op];
      if (!answer) throw new Error(`unexpected call ${op}`);
      return answer(...args);
    },
    listen() {},
  };
  setBridge(createBridge(transport));
  return calls;
}

/** Signs in through the program stand-in with these brands; the first becomes active. */
async function signedIn(brands: Brand[]) {
  stubProgram({ Login: () => ({ success: true, data: { user, brands } }) });
  await signIn('a@b.c', 'pw');
}

/** Every case starts signed out. */
beforeEach(async () => {
  stubProgram({ Logout: () => undefined });
  await signOut();
});
afterEach(() => setBridge(null));

describe('currentBrand', () => {
  const brands = [brand(1), brand(2), brand(3)];

  it.each([
    ['no brands', [], 2, null],
    ['no active id', brands, null, null],
    ['active id 0', brands, 0, null],
    ['the brand with the id', brands, 2, brands[1]],
    ['the first brand for an unknown id', brands, 99, brands[0]],
  ])('%s', (_, list, id, expected) => {
    expect(pickActiveBrand(list as Brand[], id as number | null)).toBe(expected);
  });

  it('follows the brand list and the active id', async () => {
    await signedIn(brands);
    expect(session.currentUser).toEqual(user);
    expect(session.isAuthenticated).toBe(true);
    expect(session.currentBrand?.id).toBe(1);
    stubProgram({ SwitchBrand: () => ({ success: true }) });
    await changeBrand(3);
    expect(session.activeBrandId).toBe(3);
    expect(session.currentBrand?.id).toBe(3);
    // A new list without the active brand falls back to its first brand.
    stubProgram({
      IsAuthenticated: () => true,
      GetCurrentUser: () => user,
      GetBrands: () => ({ success: true, data: [brand(5)] }),
      GetActiveBrandID: () => 3,
    });
    await checkSession();
    expect(session.currentBrand?.id).toBe(5);
    stubProgram({ Logout: () => undefined });
    await signOut();
    expect(session.currentBrand).toBeNull();
  });
});

describe('checkSession', () => {
  it('loads user, brands and active brand one after the other when signed in', async () => {
    const calls = stubProgram({
      IsAuthenticated: () => true,
      GetCurrentUser: () => user,
      GetBrands: () => ({ success: true, data: [brand(1), brand(2)] }),
      GetActiveBrandID: () => 2,
    });
    const loading = checkSession();
    expect(session.isLoading).toBe(true);
    await loading;
    expect(calls).toEqual(['IsAuthenticated', 'GetCurrentUser', 'GetBrands', 'GetActiveBrandID']);
    expect(session.isAuthenticated).toBe(true);
    expect(session.currentUser).toEqual(user);
    expect(session.currentBrand?.id).toBe(2);
    expect(session.isLoading).toBe(false);
  });

  it('asks nothing more when signed out', async () => {
    const calls = stubProgram({ IsAuthenticated: () => false });
    await checkSession();
    expect(calls).toEqual(['IsAuthenticated']);
    expect(session.isAuthenticated).toBe(false);
    expect(session.isLoading).toBe(false);
  });

  it('keeps the brand list empty when GetBrands fails; active brand 0 selects none', async () => {
    stubProgram({
      IsAuthenticated: () => true,
      GetCurrentUser: () => user,
      GetBrands: () => ({ success: false, error: 'boom' }),
      GetActiveBrandID: () => 0,
    });
    await checkSession();
    expect(session.isAuthenticated).toBe(true);
    expect(session.brandList).toEqual([]);
    expect(session.currentBrand).toBeNull();
  });

  it('falls back to signed out and logs when a call is rejected', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    stubProgram({
      IsAuthenticated: () => true,
      GetCurrentUser: () => {
        throw new Error('bridge down');
      },
    });
    await checkSession();
    expect(session.isAuthenticated).toBe(false);
    expect(session.isLoading).toBe(false);
    expect(log).toHaveBeenCalledWith('Auth check failed:', expect.any(Error));
    log.mockRestore();
  });
});

describe('session actions', () => {
  it('a second-factor challenge changes no store', async () => {
    stubProgram({ Login: () => ({ success: true, data: { mfa_required: true, mfa_token: 't' } }) });
    const result = await signIn('a@b.c', 'pw');
    expect(result.success).toBe(true);
    expect(session.isAuthenticated).toBe(false);
    expect(session.currentUser).toBeNull();
  });

  it('a sign-in without brands keeps the active brand', async () => {
    await signedIn([brand(4)]);
    stubProgram({ Login: () => ({ success: true, data: { user, brands: null } }) });
    await signIn('a@b.c', 'pw');
    expect(session.isAuthenticated).toBe(true);
    expect(session.brandList).toEqual([]);
    expect(session.activeBrandId).toBe(4);
  });

  it('a refused brand switch keeps the active brand', async () => {
    await signedIn([brand(1), brand(2)]);
    stubProgram({ SwitchBrand: () => ({ success: false, error: 'no' }) });
    await changeBrand(2);
    expect(session.activeBrandId).toBe(1);
  });

  it('a brand menu says why a switch failed and keeps the brand', async () => {
    await signedIn([brand(1), brand(2)]);
    for (const [answer, shown] of [
      [() => ({ success: false, error: 'brand not found' }), 'brand not found'],
      [() => ({ success: false, error: '' }), 'Failed to switch brand'],
      [
        () => {
          throw new Error('bridge gone');
        },
        'Failed to switch brand',
      ],
    ] as const) {
      stubProgram({ SwitchBrand: answer });
      await switchBrand(2);
      expect(session.activeBrandId).toBe(1);
      expect(toastState.list.at(-1)?.message).toBe(shown);
    }
  });

  it('signs out locally even when the program call fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await signedIn([brand(1)]);
    stubProgram({
      Logout: () => {
        throw new Error('unreachable');
      },
    });
    await signOut();
    expect([session.currentUser, session.brandList, session.activeBrandId, session.isAuthenticated]).toEqual([
      null,
      [],
      null,
      false,
    ]);
  });
});
