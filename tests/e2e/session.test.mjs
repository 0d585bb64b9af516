// Signing in and out, the second factor, Google sign-in, brand switching and a
// session that the service ends: the page against the real program and service.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  DEMO_USER,
  MFA_USER,
  e2eSuite,
  eventually,
  fillCredentials,
  screenshot,
  serviceSession,
  signIn,
  totp,
  ui,
} from './harness.mjs';

const suite = e2eSuite('session');
const { secrets, freshPage } = suite;

const dashboardFigures = (page) => page.getByTestId('dashboard').locator('.figure').allTextContents();

describe('sign-in screen', () => {
  test('password sign-in, with the errors on the way, survives a reload', async () => {
    const { page, problems } = await freshPage();
    await ui.loginScreen(page).waitFor();
    assert.ok(!page.url().includes('token='), 'the token is removed from the address bar');
    await screenshot(page, 'sign-in');

    // Enter with an empty password asks for both fields and calls nothing.
    await page.locator('input[name=email]').fill(DEMO_USER);
    await page.locator('input[name=email]').press('Enter');
    assert.equal(await ui.banner(page).textContent(), 'Please enter your email and password');

    // The service's own text for a wrong password.
    const refusal = await fetch(`${suite.service.baseUrl}/auth/login/`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: DEMO_USER, password: 'not-the-password' }),
    });
    const { detail } = await refusal.json();
    await fillCredentials(page, DEMO_USER, 'not-the-password');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await eventually(async () => assert.equal(await ui.banner(page).textContent(), detail));
    assert.equal(await page.locator('input[name=password]').inputValue(), 'not-the-password');

    await page.locator('input[name=password]').fill(secrets.password);
    await page.locator('input[name=password]').press('Enter');
    await ui.mainLayout(page).waitFor();

    const me = await (await serviceSession(suite.service.baseUrl, DEMO_USER, secrets.password)).get('/auth/me/');
    await eventually(async () =>
      assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), `Welcome back, ${me.first_name}`),
    );
    await page.getByTestId('dashboard').locator('.figure').first().waitFor();

    // The token lives on in the tab: a reload finds the session again.
    await page.reload();
    await ui.mainLayout(page).waitFor();
    assert.deepEqual(problems, []);
  });

  test('second factor: the focused code field takes digits only and sends the sixth; the dashboard opens', async () => {
    const { page, problems } = await freshPage();
    await signInToCodeStep(page);

    const code = page.locator('input[name=code]');
    await eventually(async () => assert.ok(await code.evaluate((field) => field === document.activeElement), 'the code field has the focus'));
    await page.keyboard.type('1a2-');
    assert.equal(await code.inputValue(), '12', 'only digits are taken');
    await code.fill('12345');
    await code.press('Enter');
    assert.equal(await ui.banner(page).textContent(), 'Please enter a 6-digit code');

    // The sixth digit sends a wrong code by itself; it stays, with the program's reason.
    const wrong = wrongCode();
    await code.fill('');
    await code.pressSequentially(wrong);
    await eventually(async () => {
      const text = (await ui.banner(page).textContent()) ?? '';
      assert.ok(text.length > 0 && text !== 'Please enter a 6-digit code', `banner: ${text}`);
    });
    assert.equal(await code.inputValue(), wrong, 'the typed code stays');
    await page.keyboard.type('9');
    assert.equal(await code.inputValue(), '9', 'the next code is typed over the refused one');

    await page.getByRole('button', { name: 'Back to login' }).click();
    assert.equal(await page.locator('input[name=email]').inputValue(), MFA_USER);
    assert.equal(await page.locator('input[name=password]').inputValue(), secrets.password);
    assert.equal(await ui.banner(page).count(), 0);

    // The code pasted as an authenticator shows it, "123 456", goes off at once.
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.locator('input[name=code]').waitFor();
    const right = totp(secrets.totpSecret);
    await page.locator('input[name=code]').fill(`${right.slice(0, 3)} ${right.slice(3)}`);
    await ui.mainLayout(page).waitFor();
    assert.equal(await ui.navButton(page, 'Dashboard').getAttribute('aria-current'), 'page');
    assert.deepEqual(problems, []);
  });

  test('Google sign-in: the account is confirmed on the service sign-in page, which sends the tokens back', async () => {
    const { app, context, page, problems } = await freshPage();
    await ui.loginScreen(page).waitFor();
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await eventually(() => assert.equal(app.browserLog().length, 1));
    const [start] = app.browserLog();
    assert.match(start, new RegExp(`^${escape(suite.service.baseUrl)}/auth/desktop/google/start/\\?port=\\d+&state=[0-9a-f]{32}$`));

    // The person at the browser: a wrong password first, then the right one.
    const google = await context.newPage();
    await google.goto(start);
    await google.getByLabel('Email').fill(DEMO_USER);
    await google.getByLabel('Password').fill('not-the-password');
    await google.getByRole('button', { name: 'Continue', exact: true }).click();
    await eventually(async () => assert.equal(await google.getByRole('alert').textContent(), 'Invalid email or password.'));
    assert.equal(await google.getByLabel('Email').inputValue(), DEMO_USER);
    assert.equal(await ui.mainLayout(page).count(), 0, 'a refused password signs nothing in');
    await google.getByLabel('Password').fill(secrets.password);
    await screenshot(google, 'google-sign-in');
    await google.getByRole('button', { name: 'Continue', exact: true }).click();
    await google.getByRole('heading', { name: 'Login Successful' }).waitFor();
    await screenshot(google, 'google-signed-in');

    await ui.mainLayout(page).waitFor({ timeout: 20_000 });
    assert.match((await page.getByRole('heading', { level: 1 }).textContent()) ?? '', /^Welcome back/);

    // The service's redirect: the tokens and the flow's state, in that order.
    const callback = new URL(google.url());
    const startState = new URL(start).searchParams.get('state');
    assert.deepEqual([...callback.searchParams.keys()], ['access', 'refresh', 'state']);
    assert.equal(callback.searchParams.get('state'), startState);
    assert.equal(callback.port, new URL(start).searchParams.get('port'));
    await google.close();
    assert.deepEqual(problems, []);
  });

  test('Google sign-in through the system browser, which follows the service back to the program', async () => {
    const { app, page, problems } = await freshPage();
    app.setGoogleAgrees({ email: DEMO_USER, password: secrets.password });
    await ui.loginScreen(page).waitFor();
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await ui.mainLayout(page).waitFor({ timeout: 20_000 });
    await eventually(() => assert.ok(app.browserLog().some((line) => /^stand-in reached http:\/\/127\.0\.0\.1:\d+\/callback \(200\)$/.test(line)), app.browserLog().join('\n')));
    app.setGoogleAgrees(false);
    assert.deepEqual(problems, []);
  });

  test('cancelling the Google wait brings the button back and shows the ended wait', async () => {
    const { app, page, problems } = await freshPage();
    app.setGoogleAgrees(false);
    await ui.loginScreen(page).waitFor();
    await fillCredentials(page, DEMO_USER, secrets.password);
    await page.getByRole('button', { name: 'Continue with Google' }).click();

    const waiting = page.getByTestId('google-waiting');
    await waiting.waitFor();
    assert.match((await waiting.textContent()) ?? '', /Waiting for Google login\.\.\.\s*Complete login in your browser\s*Cancel/);
    await eventually(() => assert.equal(app.browserLog().length, 1));
    const signInButton = page.getByRole('button', { name: 'Sign in', exact: true });
    assert.equal(await signInButton.isDisabled(), true);
    await page.locator('input[name=password]').press('Enter'); // inert while waiting
    assert.equal(await ui.mainLayout(page).count(), 0);

    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Continue with Google' }).waitFor({ timeout: 1000 });
    await eventually(async () =>
      assert.equal(await ui.banner(page).textContent(), 'login timed out - no response received within 5m0s'),
    );
    assert.equal(await signInButton.isEnabled(), true);
    assert.deepEqual(problems, []);
  });
});

describe('brands and the end of a session', () => {
  test('a brand switch rebuilds the dashboard for the new brand', async () => {
    const { page, problems } = await freshPage();
    await signIn(page, DEMO_USER, secrets.password);
    const api = await serviceSession(suite.service.baseUrl, DEMO_USER, secrets.password);
    const brands = await api.get('/brands/');
    assert.ok(brands.length >= 2, 'the demo account manages at least two brands');
    const [first, second] = brands;
    const figures = async (brand) => {
      const d = await api.get('/dashboard/', brand.id);
      // Credits are whole numbers when they are whole.
      return [d.scheduled_count ?? 0, d.published_count ?? 0, d.media_count ?? 0].map(String).concat((d.credits ?? 0).toFixed(1).replace(/\.0$/, ''));
    };

    assert.match((await ui.brandSwitcher(page).textContent()) ?? '', new RegExp(escape(first.name)));
    await eventually(async () => assert.deepEqual(await dashboardFigures(page), await figures(first)));

    await ui.brandSwitcher(page).click();
    const options = page.getByRole('menu', { name: 'Brands' }).getByRole('menuitemradio');
    assert.deepEqual((await options.allTextContents()).map((t) => t.trim().slice(1).trim()), brands.map((b) => b.name));
    assert.equal(await options.first().getAttribute('aria-checked'), 'true');
    await screenshot(page, 'main-layout');
    await options.nth(1).click();

    await page.getByRole('menu', { name: 'Brands' }).waitFor({ state: 'detached' });
    await eventually(async () => assert.match((await ui.brandSwitcher(page).textContent()) ?? '', new RegExp(escape(second.name))));
    await eventually(async () => assert.deepEqual(await dashboardFigures(page), await figures(second)));
    assert.notDeepEqual(await figures(first), await figures(second), 'the demo brands differ');
    assert.deepEqual(problems, []);
  });

  test('a session that the service ends shows sign-in; signing in again opens the dashboard', async () => {
    const { page, problems } = await freshPage();
    await signIn(page, DEMO_USER, secrets.password);
    await ui.navButton(page, 'Settings').click();
    await page.getByTestId('settings').getByRole('heading', { name: 'Credits' }).waitFor();

    // A new service knows none of the tokens; the next call fails to refresh.
    await suite.service.restart();
    await ui.brandSwitcher(page).click();
    await page.getByRole('menu', { name: 'Brands' }).getByRole('menuitemradio').first().click();
    await ui.loginScreen(page).waitFor();

    await signIn(page, DEMO_USER, secrets.password);
    assert.equal(await ui.navButton(page, 'Dashboard').getAttribute('aria-current'), 'page');
    await page.getByTestId('dashboard').waitFor();
    assert.deepEqual(problems, []);
  });
});

async function signInToCodeStep(page) {
  await ui.loginScreen(page).waitFor();
  await fillCredentials(page, MFA_USER, secrets.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.getByText('Enter the 6-digit code from your authenticator app.').waitFor();
}

/** Six digits that are none of the codes around now. */
function wrongCode() {
  const now = Date.now() / 1000;
  const near = new Set([-60, -30, 0, 30, 60].map((shift) => totp(secrets.totpSecret, now + shift)));
  for (let n = 0; ; n++) {
    const candidate = String((123456 + n * 111111) % 1_000_000).padStart(6, '0');
    if (!near.has(candidate)) return candidate;
  }
}

function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
