// What needs the user: the dashboard's "Needs attention" card (a post that
// failed, an account to reconnect), its posts opening in the calendar, the
// settings' Reconnect, and a notification about a post opening its day.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { TIME_ZONE, auditAccessibility, e2eSuite, eventually, screenshot, ui } from './harness.mjs';

const suite = e2eSuite('attention');

const longDay = (date) => new Intl.DateTimeFormat('en-GB', { timeZone: TIME_ZONE, weekday: 'long', day: 'numeric', month: 'long' }).format(date);
const calendarPanel = (page) => page.getByTestId('calendar').getByRole('complementary');

/** A TikTok post sent at once: the demo user has no TikTok account, so it fails now. */
async function failNow(caption) {
  const [brand] = await suite.api.get('/brands/');
  const { posts } = await suite.api.post(
    '/scheduling/schedule-content/',
    { platforms: { tiktok: { caption, hashtags: '' } }, post_now: true },
    brand.id,
  );
  const month = new Date().toISOString().slice(0, 7);
  return eventually(async () => {
    const found = (await suite.api.get(`/scheduling/posts/?month=${month}`, brand.id)).posts.find((p) => p.id === posts[0].id);
    assert.equal(found?.status, 'failed');
    return found;
  }, 20_000);
}

describe('needs attention', () => {
  test('the dashboard lists a failed post and an expired account; each leads to where it is fixed', async () => {
    const failed = await failNow('Clip that could not go out');
    const groups = await suite.api.get('/social/connected-accounts/', (await suite.api.get('/brands/'))[0].id);
    const expired = groups.flatMap((group) => group.accounts).find((account) => account.is_token_expired);
    assert.ok(expired, 'the demo data has an account whose sign-in expired');

    const { app, page, problems } = await suite.signedInPage();
    const dashboard = page.getByTestId('dashboard');
    const card = dashboard.getByRole('region', { name: 'Needs attention' });
    const failedRow = card.getByRole('button', { name: /^TikTok post failed/ }).first();
    await failedRow.waitFor();
    await card.getByRole('button', { name: new RegExp(`^${expired.account_name} needs reconnecting`) }).waitFor();
    // Credits read as a whole number when they are one.
    const summary = await suite.api.get('/dashboard/', (await suite.api.get('/brands/'))[0].id);
    const credits = dashboard.locator('.counter', { hasText: 'Credits' }).locator('.figure');
    assert.equal(await credits.textContent(), Number.isInteger(summary.credits) ? String(summary.credits) : summary.credits.toFixed(1));
    await auditAccessibility(page, 'dashboard with things to attend to');
    for (const [width, height] of [[1280, 800], [1024, 700]]) {
      await page.setViewportSize({ width, height });
      await screenshot(page, `dashboard-attention-${width}x${height}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    // The failed post: the calendar on its day, the post open.
    await card.getByRole('button', { name: /^TikTok post failed/ }).first().click();
    const detail = calendarPanel(page).getByRole('region', { name: 'Post Detail' });
    await detail.getByText(failed.error_message).waitFor();
    assert.equal(await calendarPanel(page).getByRole('heading', { level: 2 }).textContent(), longDay(new Date(failed.scheduled_at)));
    for (const [width, height] of [[1280, 800], [1024, 700]]) {
      await page.setViewportSize({ width, height });
      await screenshot(page, `calendar-post-${width}x${height}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    // The expired account: settings at that account, flagged, Reconnect through the web page.
    await ui.navButton(page, 'Dashboard').click();
    await card.getByRole('button', { name: new RegExp(`^${expired.account_name} needs reconnecting`) }).click();
    const settings = page.getByTestId('settings');
    const reconnect = settings.getByRole('button', { name: `Reconnect ${expired.account_name}` });
    await eventually(async () => assert.equal(await reconnect.evaluate((element) => element === document.activeElement), true));
    await settings.getByText('Connection expired', { exact: false }).waitFor();
    assert.equal(await settings.getByRole('button', { name: /^Reconnect/ }).count(), 1, 'only the expired account asks');
    await auditAccessibility(page, 'settings with an expired account');
    await reconnect.click();
    await eventually(async () => assert.ok(app.browserLog().some((url) => url.endsWith('/social/')), app.browserLog().join(', ')));

    // A row of upcoming posts opens that post in the calendar.
    await ui.navButton(page, 'Dashboard').click();
    const upcoming = dashboard.getByRole('region', { name: 'Upcoming Posts' }).getByRole('button').first();
    const caption = (await upcoming.locator('.caption').textContent()).trim();
    await upcoming.click();
    await calendarPanel(page).getByRole('region', { name: 'Post Detail' }).waitFor();
    if (caption !== 'No caption') await calendarPanel(page).getByRole('region', { name: 'Post Detail' }).getByText(caption).waitFor();
    assert.deepEqual(problems, []);
  });

  test('a notification about a post opens the calendar on its day; others are not links', async () => {
    await failNow('Another clip that could not go out');
    const { page, problems } = await suite.signedInPage();
    await page.getByTestId('notification-bell').click();
    const list = page.getByRole('list', { name: 'Notifications, newest first' });
    await list.waitFor();
    const notes = await suite.api.get('/notifications/');
    const newest = notes.reduce((a, b) => (Date.parse(b.created_at) > Date.parse(a.created_at) || (b.created_at === a.created_at && b.id > a.id) ? b : a));
    assert.equal(newest.title, 'Post failed');
    const other = notes.find((note) => !/^Post (failed|published)$/.test(note.title));
    assert.equal(await list.getByRole('button', { name: new RegExp(other.title) }).count(), 0);
    await auditAccessibility(page, 'notification panel with links');

    const first = list.getByRole('button').first();
    assert.match((await first.textContent()) ?? '', /Post failed/);
    await first.click();
    await page.getByTestId('calendar').waitFor();
    await eventually(async () =>
      assert.equal(await calendarPanel(page).getByRole('heading', { level: 2 }).textContent(), longDay(new Date(newest.created_at))),
    );
    assert.equal(await page.getByRole('dialog', { name: 'Notifications' }).count(), 0, 'the panel closed');
    assert.deepEqual(problems, []);
  });
});
