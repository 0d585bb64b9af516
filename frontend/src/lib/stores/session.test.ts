import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge, setBridge, type Transport } from '../bridge';
import type { Brand, User } from '../types';
import {
  activeBrandId,
  brandList,
  changeBrand,
  checkSession,
  currentBrand,
  currentUser,
  isAuthenticated,
  isLoading,
  pickActiveBrand,
  session,
  signIn,
  signOut,
  switchBrand,
} from './session';
import { toasts } from './toasts';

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

function resetStores() {
  currentUser.set(null);
  brandList.set([]);
  activeBrandId.set(null);
  isAuthenticated.set(false);
  isLoading.set(true);
}

beforeEach(resetStores);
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

  it('follows both stores', () => {
    brandList.set(brands);
    activeBrandId.set(3);
    expect(get(currentBrand)?.id).toBe(3);
    brandList.set([brand(5)]);
    expect(get(currentBrand)?.id).toBe(5);
    activeBrandId.set(null);
    expect(get(currentBrand)).toBeNull();
  });
});

describe('runes and stores', () => {
  it('show the same values whichever way they are written', async () => {
    stubProgram({ Login: () => ({ success: true, data: { user, brands: [brand(1), brand(2)] } }) });
    await signIn('a@b.c', 'pw');
    expect(session.currentUser).toEqual(user);
    expect(session.isAuthenticated).toBe(true);
    expect(session.currentBrand?.id).toBe(1);
    activeBrandId.set(2);
    expect(session.activeBrandId).toBe(2);
    expect(session.currentBrand?.id).toBe(2);
    expect(get(currentBrand)?.id).toBe(2);
  });

  it('an unchanged text, number, truth value or null tells no subscriber', () => {
    const heard: unknown[] = [];
    const offs = [isAuthenticated, activeBrandId, currentUser].map((store) =>
      (store as typeof isAuthenticated).subscribe((value: unknown) => heard.push(value)),
    );
    heard.length = 0;
    isAuthenticated.set(false);
    activeBrandId.set(null);
    currentUser.set(null);
    expect(heard).toEqual([]);
    activeBrandId.set(3);
    activeBrandId.set(3);
    expect(heard).toEqual([3]);
    offs.forEach((off) => off());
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
    expect(get(isLoading)).toBe(true);
    await loading;
    expect(calls).toEqual(['IsAuthenticated', 'GetCurrentUser', 'GetBrands', 'GetActiveBrandID']);
    expect(get(isAuthenticated)).toBe(true);
    expect(get(currentUser)).toEqual(user);
    expect(get(currentBrand)?.id).toBe(2);
    expect(get(isLoading)).toBe(false);
  });

  it('asks nothing more when signed out', async () => {
    const calls = stubProgram({ IsAuthenticated: () => false });
    await checkSession();
    expect(calls).toEqual(['IsAuthenticated']);
    expect(get(isAuthenticated)).toBe(false);
    expect(get(isLoading)).toBe(false);
  });

  it('keeps the brand list empty when GetBrands fails; active brand 0 selects none', async () => {
    stubProgram({
      IsAuthenticated: () => true,
      GetCurrentUser: () => user,
      GetBrands: () => ({ success: false, error: 'boom' }),
      GetActiveBrandID: () => 0,
    });
    await checkSession();
    expect(get(isAuthenticated)).toBe(true);
    expect(get(brandList)).toEqual([]);
    expect(get(currentBrand)).toBeNull();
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
    expect(get(isAuthenticated)).toBe(false);
    expect(get(isLoading)).toBe(false);
    expect(log).toHaveBeenCalledWith('Auth check failed:', expect.any(Error));
    log.mockRestore();
  });
});

describe('session actions', () => {
  it('a second-factor challenge changes no store', async () => {
    stubProgram({ Login: () => ({ success: true, data: { mfa_required: true, mfa_token: 't' } }) });
    const result = await signIn('a@b.c', 'pw');
    expect(result.success).toBe(true);
    expect(get(isAuthenticated)).toBe(false);
    expect(get(currentUser)).toBeNull();
  });

  it('a sign-in without brands keeps the active brand', async () => {
    activeBrandId.set(4);
    stubProgram({ Login: () => ({ success: true, data: { user, brands: null } }) });
    await signIn('a@b.c', 'pw');
    expect(get(isAuthenticated)).toBe(true);
    expect(get(brandList)).toEqual([]);
    expect(get(activeBrandId)).toBe(4);
  });

  it('a refused brand switch keeps the active brand', async () => {
    brandList.set([brand(1), brand(2)]);
    activeBrandId.set(1);
    stubProgram({ SwitchBrand: () => ({ success: false, error: 'no' }) });
    await changeBrand(2);
    expect(get(activeBrandId)).toBe(1);
  });

  it('a brand menu says why a switch failed and keeps the brand', async () => {
    brandList.set([brand(1), brand(2)]);
    activeBrandId.set(1);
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
      expect(get(activeBrandId)).toBe(1);
      expect(get(toasts).at(-1)?.message).toBe(shown);
    }
  });

  it('signs out locally even when the program call fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    currentUser.set(user);
    brandList.set([brand(1)]);
    activeBrandId.set(1);
    isAuthenticated.set(true);
    stubProgram({
      Logout: () => {
        throw new Error('unreachable');
      },
    });
    await signOut();
    expect([get(currentUser), get(brandList), get(activeBrandId), get(isAuthenticated)]).toEqual([
      null,
      [],
      null,
      false,
    ]);
  });
});
