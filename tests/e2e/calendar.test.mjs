// The calendar against the real program and content service: months and
// filters, day panels and post detail, and the changes it makes (delete,
// cancel a batch, drag to another day with undo, caption edits).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  TIME_ZONE,
  auditAccessibility,
  e2eSuite,
  eventually,
  screenshot,
  ui,
} from './harness.mjs';

const suite = e2eSuite('calendar');

/** The service as these tests use it: the demo user's first brand, its posts by month. */
const api = {
  brandId: null,
  async get(path) {
    this.brandId ??= (await suite.api.get('/brands/'))[0].id;
    return suite.api.get(path, this.brandId);
  },
  async posts(month) {
    return (await this.get(`/scheduling/posts/?month=${month}`)).posts ?? [];
  },
  async post1(id, month) {
    return (await this.posts(month)).find((post) => post.id === id);
  },
  /** One scheduling: one post per platform under a new batch. */
  async schedule(scheduledAt, platforms, caption = 'Calendar fixture') {
    this.brandId ??= (await suite.api.get('/brands/'))[0].id;
    const config = Object.fromEntries(platforms.map((p) => [p, { caption, hashtags: '#fixture' }]));
    return suite.api.post('/scheduling/schedule-content/', { platforms: config, scheduled_at: scheduledAt }, this.brandId);
  },
};

const platformNames = { instagram: 'Instagram', facebook: 'Facebook', tiktok: 'TikTok', youtube: 'YouTube', linkedin: 'LinkedIn', twitter: 'X' };
const zoned = (options) => new Intl.DateTimeFormat('en-GB', { timeZone: TIME_ZONE, ...options });
const monthTitle = (date) => zoned({ month: 'long', year: 'numeric' }).format(date);
const longDay = (date) => zoned({ weekday: 'long', day: 'numeric', month: 'long' }).format(date);
const localDay = (iso) => Number(zoned({ day: 'numeric' }).format(new Date(iso)));
const keyOf = (date) => `${date.getUTCFullYear()}-${String(date.getUTCMonth() + 1).padStart(2, '0')}`;

// The tests' own posts go to the month after next: wholly in the future, so
// they can be moved and changed, and clear of the demo data.
const today = new Date();
const next = new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth() + 1, 1));
const later = new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth() + 2, 1));
const laterKey = keyOf(later);
const onLater = (day, time = '12:00:00') => `${laterKey}-${String(day).padStart(2, '0')}T${time}Z`;

async function showLater(calendar) {
  await calendar.getByRole('button', { name: 'Next month' }).click();
  await showMonth(calendar, monthTitle(next));
  await calendar.getByRole('button', { name: 'Next month' }).click();
  await showMonth(calendar, monthTitle(later));
}

async function openCalendar() {
  const tab = await suite.signedInPage();
  await ui.navButton(tab.page, 'Calendar').click();
  const calendar = tab.page.getByTestId('calendar');
  await calendar.locator('[data-day="1"]').waitFor();
  return { ...tab, calendar };
}

const heading = (calendar) => calendar.getByRole('heading', { level: 1 });
const cell = (calendar, day) => calendar.locator(`[data-day="${day}"]`);
const panel = (page) => page.getByTestId('calendar').getByRole('complementary');

async function showMonth(calendar, title) {
  await eventually(async () => assert.equal(await heading(calendar).textContent(), title));
  await calendar.locator('[data-day="1"]').waitFor();
}

async function openDay(page, calendar, day) {
  await cell(calendar, day).getByRole('button').first().click();
  await panel(page).waitFor();
}

describe('calendar', () => {
  test('months, Today, platform chips, a batch day, an empty day and a post in detail', async () => {
    // A batch of five on day 20 and a YouTube post with a long caption on day 21.
    const batch = await api.schedule(onLater(20), ['instagram', 'facebook', 'tiktok', 'youtube', 'linkedin']);
    await api.schedule(onLater(21, '08:05:00'), ['youtube'], 'A caption that runs well past twenty characters');
    const { page, calendar, problems } = await openCalendar();

    // The month grid: title, Monday-first weekday row, blanks before day 1.
    await showMonth(calendar, monthTitle(today));
    const weekdays = await calendar.locator('[aria-hidden="true"] > span').allTextContents();
    assert.deepEqual(weekdays.slice(0, 7), ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
    const firstWeekday = (new Date(today.getFullYear(), today.getMonth(), 1).getDay() + 6) % 7;
    const cellsBefore = await cell(calendar, 1).evaluate((el) => [...el.parentElement.children].indexOf(el));
    assert.equal(cellsBefore, firstWeekday);
    assert.equal(await cell(calendar, today.getDate()).getByRole('button').first().getAttribute('aria-current'), 'date');
    await screenshot(page, 'calendar-month');
    await auditAccessibility(page, 'calendar month');

    // A published post: "View on …" leaves the window, and no actions.
    const published = (await api.posts(keyOf(today))).find(
      (post) => post.status === 'published' && post.post_url && new Date(post.scheduled_at).getMonth() === today.getMonth(),
    );
    if (published) {
      await openDay(page, calendar, localDay(published.scheduled_at));
      await panel(page).locator(`[data-post-id="${published.id}"]`).click();
      const shown = panel(page).getByRole('region', { name: 'Post Detail' });
      const link = shown.getByRole('link', { name: `View on ${platformNames[published.platform]}` });
      assert.deepEqual(
        [await link.getAttribute('href'), await link.getAttribute('target'), await link.getAttribute('rel')],
        [published.post_url, '_blank', 'noopener noreferrer'],
      );
      assert.equal(await shown.getByRole('button', { name: 'Delete Post' }).count(), 0);
      await screenshot(page, 'calendar-published-detail');
      await panel(page).getByRole('button', { name: 'Close day' }).click();
    }

    // Months move by one; Today comes back.
    await calendar.getByRole('button', { name: 'Next month' }).click();
    await showMonth(calendar, monthTitle(next));
    await calendar.getByRole('button', { name: 'Previous month' }).click();
    await calendar.getByRole('button', { name: 'Previous month' }).click();
    await showMonth(calendar, monthTitle(new Date(today.getFullYear(), today.getMonth() - 1, 15)));
    await calendar.getByRole('button', { name: 'Today', exact: true }).click();
    await showMonth(calendar, monthTitle(today));
    await showLater(calendar);

    // The batch day: one batch row in the cell (four dots and +1), the box in the panel.
    const batchCell = cell(calendar, 20);
    await batchCell.getByText('+1', { exact: true }).waitFor();
    await openDay(page, calendar, 20);
    const day20 = panel(page);
    assert.equal(await day20.getByRole('heading', { level: 2 }).textContent(), longDay(new Date(onLater(20))));
    const box = day20.getByRole('region', { name: 'Batch of 5 posts' });
    await box.getByText('Batch - 5 platforms').waitFor();
    assert.equal(await box.getByRole('listitem').count(), 5);
    await screenshot(page, 'calendar-day-panel');

    // Only YouTube: the batch leaves the cell, the panel shows one card; "All" brings them back.
    await calendar.getByRole('button', { name: 'YouTube', exact: true }).click();
    await day20.getByText('1 post', { exact: true }).waitFor();
    assert.equal(await batchCell.getByText('+1', { exact: true }).count(), 0);
    await calendar.getByRole('button', { name: 'All', exact: true }).click();
    await day20.getByText(/^5 posts/).waitFor();

    // A post of the batch in detail, with its actions.
    await box.getByRole('button', { name: /YouTube/ }).click();
    const detail = day20.getByRole('region', { name: 'Post Detail' });
    await detail.getByText('Calendar fixture').waitFor();
    await detail.getByRole('button', { name: 'Delete Post' }).waitFor();
    await detail.getByRole('button', { name: 'Cancel Batch' }).waitFor();
    await screenshot(page, 'calendar-post-detail');
    await auditAccessibility(page, 'calendar post detail');

    // The caption shortened to 20 characters in the next day's cell.
    await cell(calendar, 21).getByText('A caption that runs ...').waitFor();
    // The row wears its platform's border and dot and its status's dot.
    const youtubeRow = cell(calendar, 21).getByRole('listitem').filter({ hasText: 'A caption that runs ...' });
    const worn = await youtubeRow.evaluate((row) => {
      const asColor = (token) => {
        const probe = document.body.appendChild(document.createElement('span'));
        probe.style.color = `var(${token})`;
        const color = getComputedStyle(probe).color;
        probe.remove();
        return color;
      };
      const [dot, statusDot] = row.querySelectorAll('span[class*="dot"]');
      return [
        [getComputedStyle(row).borderTopColor, asColor('--color-platform-youtube-border')],
        [getComputedStyle(dot).backgroundColor, asColor('--color-platform-youtube-dot')],
        [getComputedStyle(statusDot).backgroundColor, asColor('--color-status-scheduled-dot')],
      ];
    });
    for (const [shown, token] of worn) assert.equal(shown, token);

    // A day with no posts, and "Schedule a post" opening the composer.
    const byDay = new Set((await api.posts(laterKey)).map((post) => localDay(post.scheduled_at)));
    const emptyDay = [...Array(28).keys()].map((n) => n + 1).find((day) => !byDay.has(day));
    assert.ok(emptyDay, `no empty day in ${laterKey}`);
    await openDay(page, calendar, emptyDay);
    await panel(page).getByText('0 posts', { exact: true }).waitFor();
    await panel(page).getByText('No posts scheduled').waitFor();
    await panel(page).getByRole('button', { name: 'Schedule a post' }).click();
    await eventually(async () => assert.equal(await ui.navButton(page, 'Create Post').getAttribute('aria-current'), 'page'));
    assert.ok(batch.batch_id);
    assert.deepEqual(problems, []);
  });

  test('delete a post, cancel a batch, drag a post and undo, edit a caption', async () => {
    const [lone] = (await api.schedule(onLater(10, '09:30:00'), ['instagram'], 'Drag me')).posts;
    const [doomed] = (await api.schedule(onLater(12), ['facebook'], 'Delete me')).posts;
    const [edited] = (await api.schedule(onLater(14), ['linkedin'], 'Old words')).posts;
    const batch = await api.schedule(onLater(16), ['instagram', 'facebook', 'tiktok']);
    const { page, calendar, problems } = await openCalendar();
    await showLater(calendar);

    // Delete: the confirmation names the platform; the card leaves, the day stays open.
    await openDay(page, calendar, 12);
    await panel(page).getByRole('button', { name: /Delete me/ }).click();
    await panel(page).getByRole('button', { name: 'Delete Post' }).click();
    await page.getByRole('alertdialog', { name: 'Delete this Facebook post?' }).getByRole('button', { name: 'Delete post' }).click();
    // The post in detail has the panel to itself; once deleted, the day's list is back without it.
    await eventually(async () => assert.equal(await panel(page).getByRole('region', { name: 'Post Detail' }).count(), 0));
    await panel(page).getByText(/^0 posts/).waitFor();
    assert.equal(await panel(page).getByRole('button', { name: /Delete me/ }).count(), 0);
    assert.equal((await api.post1(doomed.id, laterKey))?.status === 'scheduled', false);

    // Cancel a batch: gone from the panel, "Batch cancelled", nothing of it scheduled any more.
    await openDay(page, calendar, 16);
    await panel(page).getByRole('region', { name: 'Batch of 3 posts' }).getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('alertdialog', { name: 'Cancel 3 posts of this batch?' }).getByRole('button', { name: 'Cancel batch' }).click();
    await ui.toasts(page).filter({ hasText: 'Batch cancelled' }).waitFor();
    await eventually(async () =>
      assert.equal(await panel(page).getByRole('region', { name: 'Batch of 3 posts' }).count(), 0),
    );
    const left = (await api.posts(laterKey)).filter((post) => post.batch_id === batch.batch_id);
    assert.ok(left.every((post) => post.status !== 'scheduled'));

    // Drag from day 10 to day 11: same local time, "Moved to …", then Undo.
    const row = cell(calendar, 10).locator(`[data-post-id="${lone.id}"]`);
    await row.dragTo(cell(calendar, 11));
    const moved = ui.toasts(page).filter({ hasText: `Moved to ${longDay(new Date(onLater(11)))}` });
    await moved.waitFor();
    await cell(calendar, 11).locator(`[data-post-id="${lone.id}"]`).waitFor();
    assert.equal((await api.post1(lone.id, laterKey)).scheduled_at.slice(0, 19), onLater(11, '09:30:00').slice(0, 19));
    await moved.getByRole('button', { name: 'Undo' }).click();
    await cell(calendar, 10).locator(`[data-post-id="${lone.id}"]`).waitFor();
    await eventually(async () =>
      assert.equal((await api.post1(lone.id, laterKey)).scheduled_at.slice(0, 19), lone.scheduled_at.slice(0, 19)),
    );

    // Edit a caption; it is kept after the month is loaded again.
    await openDay(page, calendar, 14);
    await panel(page).getByRole('button', { name: /Old words/ }).click();
    const detail = panel(page).getByRole('region', { name: 'Post Detail' });
    await detail.getByRole('button', { name: 'Edit', exact: true }).click();
    await detail.getByLabel('Caption').fill('New words for the launch');
    await detail.getByLabel('Hashtags').fill('#launch #coffee');
    await detail.getByRole('button', { name: 'Save', exact: true }).first().click();
    await ui.toasts(page).filter({ hasText: 'Caption updated' }).waitFor();
    await detail.getByText('New words for the launch').waitFor();
    await calendar.getByRole('button', { name: 'Previous month' }).click();
    await showMonth(calendar, monthTitle(next));
    await calendar.getByRole('button', { name: 'Next month' }).click();
    await showMonth(calendar, monthTitle(later));
    await openDay(page, calendar, 14);
    await panel(page).getByRole('button', { name: /New words for the launch/ }).click();
    const saved = await api.post1(edited.id, laterKey);
    assert.equal(saved.caption, 'New words for the launch');
    assert.equal(saved.hashtags.length, 2);
    await detail.getByText(saved.hashtags.join(' '), { exact: true }).waitFor();
    assert.deepEqual(problems, []);
  });

  // Last: this stops the suite.service.
  test('"Failed to load calendar" when the service is gone', async () => {
    const { page, calendar, problems } = await openCalendar();
    await suite.service.stop();
    await calendar.getByRole('button', { name: 'Next month' }).click();
    const alert = calendar.getByRole('alert');
    await alert.getByText('Failed to load calendar').waitFor();
    await showMonth(calendar, monthTitle(next));
    assert.equal(await calendar.locator('[data-post-id]').count(), 0);
    await screenshot(page, 'calendar-load-failed');
    assert.deepEqual(problems, []);
  });
});
