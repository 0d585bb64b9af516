// The calendar asks before it removes anything: deleting a post and cancelling
// a batch go through the page's own confirmation, which names what goes and
// does nothing when declined. Also: the caption editor's limit, and toasts
// that keep clear of the header's buttons.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { TIME_ZONE, auditAccessibility, e2eSuite, eventually, screenshot, ui } from './harness.mjs';

const suite = e2eSuite('calendar-confirm');

const service = {
  brandId: null,
  async brand() {
    this.brandId ??= (await suite.api.get('/brands/'))[0].id;
    return this.brandId;
  },
  async posts(month) {
    return (await suite.api.get(`/scheduling/posts/?month=${month}`, await this.brand())).posts ?? [];
  },
  async schedule(scheduledAt, platforms, caption) {
    const config = Object.fromEntries(platforms.map((p) => [p, { caption, hashtags: '#fixture' }]));
    return suite.api.post('/scheduling/schedule-content/', { platforms: config, scheduled_at: scheduledAt }, await this.brand());
  },
};

const zoned = (options) => new Intl.DateTimeFormat('en-GB', { timeZone: TIME_ZONE, ...options });
const monthTitle = (date) => zoned({ month: 'long', year: 'numeric' }).format(date);
const keyOf = (date) => `${date.getUTCFullYear()}-${String(date.getUTCMonth() + 1).padStart(2, '0')}`;

// The month after next: wholly in the future and clear of the demo data.
const today = new Date();
const later = new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth() + 2, 1));
const laterKey = keyOf(later);
const onLater = (day, time = '12:00:00') => `${laterKey}-${String(day).padStart(2, '0')}T${time}Z`;

const cell = (calendar, day) => calendar.locator(`[data-day="${day}"]`);
const panel = (page) => page.getByTestId('calendar').getByRole('complementary');

async function openLaterMonth() {
  const tab = await suite.signedInPage();
  await ui.navButton(tab.page, 'Calendar').click();
  const calendar = tab.page.getByTestId('calendar');
  await calendar.locator('[data-day="1"]').waitFor();
  for (let i = 0; i < 2; i++) await calendar.getByRole('button', { name: 'Next month' }).click();
  await eventually(async () => assert.equal(await calendar.getByRole('heading', { level: 1 }).textContent(), monthTitle(later)));
  await calendar.locator('[data-day="1"]').waitFor();
  return { ...tab, calendar };
}

async function openDay(page, calendar, day) {
  await cell(calendar, day).getByRole('button').first().click();
  await panel(page).waitFor();
}

const statusOf = async (id) => (await service.posts(laterKey)).find((post) => post.id === id)?.status;

describe('calendar confirmations', () => {
  test('cancelling a batch names its posts; Keep batch and Escape keep it, confirming cancels it', async () => {
    const batch = await service.schedule(onLater(8), ['instagram', 'facebook', 'linkedin', 'tiktok'], 'Batch to cancel');
    const { page, calendar, problems } = await openLaterMonth();
    await openDay(page, calendar, 8);
    const box = panel(page).getByRole('region', { name: 'Batch of 4 posts' });

    await box.getByRole('button', { name: 'Cancel' }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Cancel 4 posts of this batch?' });
    await dialog.waitFor();
    for (const platform of ['Instagram', 'Facebook', 'LinkedIn', 'TikTok']) {
      await dialog.getByText(new RegExp(`^${platform} · `)).waitFor();
    }
    // Destructive: the focus starts on the button that keeps things.
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Keep batch');
    await screenshot(page, 'calendar-confirm-cancel-batch');
    await auditAccessibility(page, 'cancel batch confirmation');

    await dialog.getByRole('button', { name: 'Keep batch' }).click();
    await dialog.waitFor({ state: 'detached' });
    await box.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.ok(batch.posts.length === 4);
    for (const post of batch.posts) assert.equal(await statusOf(post.id), 'scheduled', 'declined: nothing cancelled');
    await box.waitFor();

    await box.getByRole('button', { name: 'Cancel' }).click();
    await dialog.getByRole('button', { name: 'Cancel batch' }).click();
    await ui.toasts(page).filter({ hasText: 'Batch cancelled' }).waitFor();
    await box.waitFor({ state: 'detached' });
    for (const post of batch.posts) assert.notEqual(await statusOf(post.id), 'scheduled');
    assert.deepEqual(problems, []);
  });

  test('deleting a post asks first; Cancel keeps it, Delete post removes it', async () => {
    const [post] = (await service.schedule(onLater(9, '15:30:00'), ['facebook'], 'Keep or delete')).posts;
    const { page, calendar, problems } = await openLaterMonth();
    await openDay(page, calendar, 9);
    await panel(page).getByRole('button', { name: /Keep or delete/ }).click();
    const detail = panel(page).getByRole('region', { name: 'Post Detail' });

    await detail.getByRole('button', { name: 'Delete Post' }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Delete this Facebook post?' });
    await dialog.getByText('“Keep or delete”').waitFor();
    await dialog.getByText(/^Facebook · /).waitFor();
    await screenshot(page, 'calendar-confirm-delete');
    await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await statusOf(post.id), 'scheduled');
    // The focus goes back to the button that asked.
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Delete Post');

    await detail.getByRole('button', { name: 'Delete Post' }).click();
    await dialog.getByRole('button', { name: 'Delete post' }).click();
    await panel(page).getByRole('button', { name: /Keep or delete/ }).waitFor({ state: 'detached' });
    await eventually(async () => assert.notEqual(await statusOf(post.id), 'scheduled'));
    assert.deepEqual(problems, []);
  });

  test('the caption editor shows the platform limit and will not save past it', async () => {
    const [post] = (await service.schedule(onLater(11), ['twitter'], 'Short for X')).posts;
    const { page, calendar, problems } = await openLaterMonth();
    await openDay(page, calendar, 11);
    await panel(page).getByRole('button', { name: /Short for X/ }).click();
    const detail = panel(page).getByRole('region', { name: 'Post Detail' });
    await detail.getByRole('button', { name: 'Edit', exact: true }).click();
    await detail.getByLabel('Hashtags').fill('');
    await detail.getByLabel('Caption').fill('x'.repeat(300));
    await detail.getByText('300 / 280 · 20 over').waitFor();
    await detail.getByText('Too long for X').waitFor();
    const save = detail.getByRole('button', { name: 'Save', exact: true }).first();
    assert.equal(await save.isDisabled(), true);
    await screenshot(page, 'calendar-caption-over-limit');

    await detail.getByLabel('Caption').fill('x'.repeat(280));
    await detail.getByText('280 / 280', { exact: false }).waitFor();
    await save.click();
    await ui.toasts(page).filter({ hasText: 'Caption updated' }).waitFor();
    const saved = (await service.posts(laterKey)).find((p) => p.id === post.id);
    assert.equal(saved.caption.length, 280);
    assert.deepEqual(problems, []);
  });

  test('a moved post offers Undo in a toast that keeps clear of the header buttons', async () => {
    const [post] = (await service.schedule(onLater(14, '10:00:00'), ['linkedin'], 'Move me')).posts;
    const { page, calendar, problems } = await openLaterMonth();
    const moves = [
      [{ width: 1280, height: 800 }, 14, 15],
      [{ width: 1024, height: 700 }, 15, 14],
    ];
    for (const [viewport, from, to] of moves) {
      await page.setViewportSize(viewport);
      await cell(calendar, from).locator(`[data-post-id="${post.id}"]`).dragTo(cell(calendar, to));
      const toast = ui.toasts(page).filter({ hasText: 'Moved to' }).last();
      await toast.getByRole('button', { name: 'Undo' }).waitFor();
      const toastBox = await toast.boundingBox();
      const header = calendar.locator('header');
      for (const button of await header.getByRole('button').all()) {
        const box = await button.boundingBox();
        const overlaps =
          box.x < toastBox.x + toastBox.width && toastBox.x < box.x + box.width && box.y < toastBox.y + toastBox.height && toastBox.y < box.y + box.height;
        assert.equal(overlaps, false, `the toast covers "${await button.textContent()}" at ${viewport.width}×${viewport.height}`);
      }
      await screenshot(page, `calendar-undo-toast-${viewport.width}x${viewport.height}`);
      await cell(calendar, to).locator(`[data-post-id="${post.id}"]`).waitFor();
    }
    assert.deepEqual(problems, []);
  });
});
