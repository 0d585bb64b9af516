// The dashboard and settings views, the toasts, and what the page shows when
// the service goes away: the page against the real program and service.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  DEMO_USER,
  e2eSuite,
  eventually,
  postDate,
  screenshot,
  signIn,
  ui,
} from './harness.mjs';

const suite = e2eSuite('views');
const { secrets, signedInPage } = suite;

// Credits are whole numbers on the dashboard when they are whole.
const creditsFigure = (value) => (value ?? 0).toFixed(1).replace(/\.0$/, '');
const capitalizeWords = (text) => text.replace(/(^|\s)(\S)/g, (_, space, letter) => space + letter.toUpperCase());

/** Rows of a post list card as [caption, date, pill]. */
async function listRows(page, heading) {
  const card = page.getByTestId('dashboard').locator('.card', { has: page.getByRole('heading', { name: heading }) });
  await card.waitFor();
  return card.locator('li').evaluateAll((rows) =>
    rows.map((row) => ['.caption', '.date', '.pill'].map((part) => row.querySelector(part)?.textContent.trim())),
  );
}

describe('dashboard', () => {
  test("shows the active brand's counters and the next and latest posts", async () => {
    const { page, problems } = await signedInPage();
    const [brand] = await suite.api.get('/brands/');
    const summary = await suite.api.get('/dashboard/', brand.id);

    const dashboard = page.getByTestId('dashboard');
    await dashboard.locator('.counter').first().waitFor();
    const counters = await dashboard.locator('.counter').evaluateAll((cards) =>
      cards.map((card) => [...card.querySelectorAll('p')].map((p) => p.textContent.trim())),
    );
    assert.deepEqual(counters, [
      ['Scheduled', String(summary.scheduled_count ?? 0)],
      ['Published', String(summary.published_count ?? 0)],
      ['Media Assets', String(summary.media_count ?? 0)],
      ['Credits', creditsFigure(summary.credits)],
    ]);

    const expectRows = (posts, dateKey, pill) =>
      (posts ?? []).slice(0, 5).map((post) => [post.caption || 'No caption', postDate(post[dateKey]), pill(post)]);
    const upcoming = expectRows(summary.upcoming_posts, 'scheduled_at', (post) => post.status);
    const recent = expectRows(summary.recent_posts, 'published_at', () => 'published');
    assert.ok(upcoming.length > 0 && recent.length > 0, 'the demo brand has upcoming and published posts');
    assert.deepEqual(await listRows(page, 'Upcoming Posts'), upcoming);
    assert.deepEqual(await listRows(page, 'Recently Published'), recent);
    await screenshot(page, 'dashboard');
    assert.deepEqual(problems, []);
  });
});

describe('settings', () => {
  test('shows profile, subscription, credits and accounts; opens the web pages; signs out', async () => {
    const { app, page, problems } = await signedInPage();
    const [brand] = await suite.api.get('/brands/');
    const [me, subscription, credits, groups] = await Promise.all([
      suite.api.get('/auth/me/'),
      suite.api.get('/subscription/status/', brand.id),
      suite.api.get('/credits/usage/', brand.id),
      suite.api.get('/social/connected-accounts/', brand.id),
    ]);
    const accounts = groups.flatMap((group) => group.accounts.map((account) => ({ ...account, platform: group.platform })));

    await ui.navButton(page, 'Settings').click();
    const settings = page.getByTestId('settings');
    const card = (name) => settings.locator('section', { has: page.getByRole('heading', { name, exact: true }) });
    await card('Credits').waitFor();

    const profile = card('Profile');
    assert.match((await profile.textContent()) ?? '', new RegExp(`${me.first_name} ${me.last_name}\\s*${me.email.replace(/\./g, '\\.')}`));
    if (me.profile_picture) {
      assert.equal(await profile.locator('img').getAttribute('src'), me.profile_picture);
    } else {
      assert.equal((await profile.locator('.initials').textContent())?.trim(), `${me.first_name[0] ?? ''}${me.last_name[0] ?? ''}`);
    }

    const subscriptionText = (await card('Subscription').textContent()) ?? '';
    assert.ok(subscriptionText.includes(capitalizeWords(subscription.tier || 'Free')), subscriptionText);
    assert.ok(subscriptionText.includes(subscription.is_active ? 'Active' : 'Inactive'), subscriptionText);

    assert.deepEqual(await card('Credits').locator('.figure').allTextContents(), [
      credits.credits.toFixed(1),
      credits.total_spent.toFixed(1),
    ]);

    const rows = card('Connected Accounts').locator('li');
    assert.ok(accounts.length > 0, 'the demo account has connected accounts');
    assert.equal(await rows.count(), accounts.length);
    for (const [i, account] of accounts.entries()) {
      const text = ((await rows.nth(i).textContent()) ?? '').replace(/\s+/g, ' ').trim();
      const expected = [account.account_name, capitalizeWords(account.platform_name || account.platform)];
      if (account.is_token_expired) expected.push('Connection expired: posts to this account will fail until it is reconnected.');
      if (account.is_default) expected.push('Default');
      if (account.is_token_expired) expected.push('Reconnect');
      assert.equal(text, expected.join(' '));
    }
    await screenshot(page, 'settings');

    await card('Subscription').getByRole('button', { name: 'Manage on web' }).click();
    await card('Connected Accounts').getByRole('button', { name: 'Manage on web' }).click();
    await eventually(() =>
      assert.deepEqual(app.browserLog().sort(), [`${suite.service.webOrigin}/social/`, `${suite.service.webOrigin}/subscription/`]),
    );

    await settings.getByRole('button', { name: 'Sign out' }).click();
    await ui.loginScreen(page).waitFor();
    await signIn(page, DEMO_USER, secrets.password);
    // Every sign-in opens on the dashboard; settings load again when opened.
    await eventually(async () => assert.equal(await ui.navButton(page, 'Dashboard').getAttribute('aria-current'), 'page'));
    await ui.navButton(page, 'Settings').click();
    await card('Credits').locator('.figure').first().waitFor();
    assert.deepEqual(problems, []);
  });
});

describe('toasts', () => {
  test('toasts stack, oldest on top, and each leaves 6 s after it came', async () => {
    const { page, problems } = await signedInPage({ clock: true });
    await page.getByTestId('dashboard').locator('.counter').first().waitFor();
    const [brand] = await suite.api.get('/brands/');
    const taken = `Taken ${Date.now()}`;
    await suite.api.post('/media/folders/create/', { name: taken }, brand.id);
    await ui.navButton(page, 'Media Library').click();
    const column = page.getByRole('complementary', { name: 'Folders' });
    await column.getByTestId('folder-row').filter({ hasText: taken }).waitFor();
    await page.clock.pauseAt(Date.now() + 2000);

    // Each folder made with a name already taken raises one error toast.
    const toasts = ui.toasts(page);
    await column.getByRole('button', { name: 'Create folder' }).click();
    const name = column.getByRole('textbox', { name: 'New folder name' });
    for (let n = 1; n <= 3; n++) {
      await name.fill(taken);
      await column.getByRole('button', { name: 'Add' }).click();
      await eventually(async () => assert.equal(await toasts.count(), n));
      if (n < 3) await page.clock.runFor(1000);
    }
    const texts = await toasts.allTextContents();
    assert.ok(texts.every((text) => text.trim() === `A folder named "${taken}" already exists.`), texts.join(' | '));
    const tops = await toasts.evaluateAll((els) => els.map((el) => el.getBoundingClientRect().top));
    assert.ok(tops[0] < tops[1] && tops[1] < tops[2], 'oldest at the top');
    const look = await toasts.first().evaluate((el) => {
      const style = getComputedStyle(el);
      const box = el.parentElement.getBoundingClientRect();
      return [style.backgroundColor, style.color, innerHeight - box.bottom, innerWidth - box.right];
    });
    assert.deepEqual(look, ['rgb(254, 242, 242)', 'rgb(153, 27, 27)', 16, 16]);
    await screenshot(page, 'toasts');

    // The first came 2 s before the last: at 5999 ms after the first all three stay.
    await page.clock.runFor(3999);
    assert.equal(await toasts.count(), 3);
    await page.clock.runFor(1);
    await eventually(async () => assert.equal(await toasts.count(), 2));
    await page.clock.runFor(1000);
    await eventually(async () => assert.equal(await toasts.count(), 1));
    await page.clock.runFor(1000);
    await eventually(async () => assert.equal(await toasts.count(), 0));
    assert.deepEqual(problems, []);
  });
});

// Last: these stop the suite.service.
describe('when the service is gone', () => {
  test('the dashboard says it could not load, with Try again, and raises no toast', async () => {
    const { page, problems } = await signedInPage();
    await page.getByTestId('dashboard').locator('.counter').first().waitFor();
    await suite.service.stop();
    await ui.navButton(page, 'Calendar').click();
    await ui.navButton(page, 'Dashboard').click();
    const failed = page.getByTestId('dashboard').getByRole('alert');
    await failed.getByText("Couldn't load the dashboard").waitFor();
    await failed.getByText("Can't reach Quorvel. Check your connection.").waitFor();
    await failed.getByRole('button', { name: 'Try again' }).waitFor();
    await page.getByTestId('offline-banner').waitFor();
    assert.equal(await page.getByTestId('dashboard').locator('.counter').count(), 0);
    assert.equal(await ui.toasts(page).count(), 0);
    await screenshot(page, 'dashboard-load-failed');
    assert.deepEqual(problems, []);
  });

  test('settings says which cards could not load and "Sign out" still signs out', async () => {
    await suite.service.restart();
    const { page, problems } = await signedInPage();
    await page.getByTestId('dashboard').locator('.counter').first().waitFor();
    await suite.service.stop();

    await ui.navButton(page, 'Settings').click();
    const settings = page.getByTestId('settings');
    for (const what of ['subscription', 'credits', 'connected accounts']) await settings.getByText(`Couldn't load your ${what}`).waitFor();
    // No card claims there is nothing when it could not tell.
    for (const text of ['No subscription info available', 'No credit info available', 'No accounts connected']) {
      assert.equal(await settings.getByText(text).count(), 0, text);
    }
    // The profile comes from the session, not from the suite.service.
    assert.match((await settings.locator('section').first().textContent()) ?? '', new RegExp(DEMO_USER.replace(/\./g, '\\.')));

    await settings.getByRole('button', { name: 'Sign out' }).click();
    await ui.loginScreen(page).waitFor();
    assert.deepEqual(problems, []);
  });
});
