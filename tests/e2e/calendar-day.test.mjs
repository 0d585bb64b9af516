// The calendar through a working day: it follows changes made elsewhere
// without losing the user's place, schedules a post on a chosen day, and
// works from the keyboard alone.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { TIME_ZONE, auditAccessibility, e2eSuite, eventually, screenshot, ui } from './harness.mjs';

const suite = e2eSuite('calendar-day');

const zoned = (options) => new Intl.DateTimeFormat('en-GB', { timeZone: TIME_ZONE, ...options });
const monthTitle = (date) => zoned({ month: 'long', year: 'numeric' }).format(date);
const longDay = (date) => zoned({ weekday: 'long', day: 'numeric', month: 'long' }).format(date);
const keyOf = (date) => `${date.getUTCFullYear()}-${String(date.getUTCMonth() + 1).padStart(2, '0')}`;

// The tests' posts go to the month after next: wholly ahead, and clear of the demo data.
const today = new Date();
const later = new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth() + 2, 1));
const laterKey = keyOf(later);
const onLater = (day, time = '12:00:00') => `${laterKey}-${String(day).padStart(2, '0')}T${time}Z`;
const lastOf = (year, month) => new Date(Date.UTC(year, month + 1, 0)).getUTCDate();

async function schedule(scheduledAt, platforms, caption) {
  const [brand] = await suite.api.get('/brands/');
  const config = Object.fromEntries(platforms.map((p) => [p, { caption, hashtags: '#fixture' }]));
  return suite.api.post('/scheduling/schedule-content/', { platforms: config, scheduled_at: scheduledAt }, brand.id);
}

const heading = (calendar) => calendar.getByRole('heading', { level: 1 });
const cell = (calendar, day) => calendar.locator(`[data-day="${day}"]`);
const dayButton = (calendar, day) => cell(calendar, day).locator('button.hit');
const panel = (page) => page.getByTestId('calendar').getByRole('complementary');
const focusedDay = (page) => page.evaluate(() => Number(document.activeElement?.closest('[data-day]')?.getAttribute('data-day') ?? 0));

async function showMonth(calendar, title) {
  await eventually(async () => assert.equal(await heading(calendar).textContent(), title));
  await calendar.locator('[data-day="1"]').waitFor();
}

async function openLater(options) {
  const tab = await suite.signedInPage(options);
  await ui.navButton(tab.page, 'Calendar').click();
  const calendar = tab.page.getByTestId('calendar');
  await showMonth(calendar, monthTitle(today));
  for (let i = 0; i < 2; i++) await calendar.getByRole('button', { name: 'Next month' }).click();
  await showMonth(calendar, monthTitle(later));
  return { ...tab, calendar };
}

describe('calendar through the day', () => {
  test('posts added elsewhere appear on focus and each minute; the open day, post and scroll stay', async () => {
    const [mine] = (await schedule(onLater(3, '09:30:00'), ['facebook'], 'Open while others work')).posts;
    const { page, calendar, problems } = await openLater({ clock: true });
    await page.setViewportSize({ width: 1024, height: 480 });

    // A click on the post's row opens its day with the post.
    await cell(calendar, 3).getByRole('listitem', { name: /Open while others work/ }).click();
    const detail = panel(page).getByRole('region', { name: 'Post Detail' });
    await detail.getByText('Open while others work').waitFor();
    const scroller = calendar.locator('.frame-body');
    await scroller.evaluate((element) => (element.scrollTop = element.scrollHeight));
    const scrolled = await scroller.evaluate((element) => element.scrollTop);
    assert.ok(scrolled > 0, 'the month scrolls in a low window');

    // The window coming back to the front reads the month again.
    const [first] = (await schedule(onLater(20), ['instagram'], 'Added on the web')).posts;
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await cell(calendar, 20).locator(`[data-post-id="${first.id}"]`).waitFor();

    // So does the minute's tick while the window is seen.
    const [second] = (await schedule(onLater(21), ['linkedin'], 'Added a minute later')).posts;
    await page.clock.fastForward(60_000);
    await cell(calendar, 21).locator(`[data-post-id="${second.id}"]`).waitFor();

    // Nothing moved under the user.
    await detail.getByText('Open while others work').waitFor();
    assert.equal(await panel(page).getByRole('heading', { level: 2 }).textContent(), longDay(new Date(mine.scheduled_at)));
    assert.equal(await scroller.evaluate((element) => element.scrollTop), scrolled);
    assert.equal(await calendar.locator('.loading').count(), 0, 'no spinner for a quiet reload');
    assert.deepEqual(problems, []);
  });

  test('"Schedule a post" on a day, and a double click on an empty day, open the composer on that day at 10:00', async () => {
    const dateOf = (day) => `${laterKey}-${String(day).padStart(2, '0')}`;
    const composerStart = async (page) => {
      await page.getByTestId('composer').waitFor();
      // The schedule inputs come with the platform step.
      await page.getByRole('button', { name: /Select from Library/ }).click();
      const grid = page.getByRole('list', { name: 'Content library' });
      await grid.getByRole('listitem').first().getByRole('button').click();
      await page.getByRole('heading', { name: 'Select Platforms' }).waitFor();
      return [await page.getByLabel('Schedule date').inputValue(), await page.getByLabel('Schedule time').inputValue()];
    };

    // Each from a program of its own: the first would leave a draft for the second.
    const first = await openLater();
    await dayButton(first.calendar, 17).click();
    await panel(first.page).getByRole('button', { name: 'Schedule a post' }).click();
    assert.deepEqual(await composerStart(first.page), [dateOf(17), '10:00']);

    const second = await openLater();
    await dayButton(second.calendar, 18).dblclick();
    assert.deepEqual(await composerStart(second.page), [dateOf(18), '10:00']);
    assert.deepEqual([...first.problems, ...second.problems], []);
  });

  test('the grid is one tab stop; arrows move across months, Enter opens the day, Escape comes back', async () => {
    const [clip] = (await schedule(onLater(1, '08:15:00'), ['youtube'], 'Morning clip for the first')).posts;
    const time = zoned({ hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(new Date(clip.scheduled_at));
    const { page, calendar, problems } = await openLater();
    const stops = calendar.locator('[data-day] button.hit[tabindex="0"]');
    assert.equal(await stops.count(), 1);
    assert.equal(await stops.first().evaluate((element) => element.closest('[data-day]').dataset.day), '1');

    // Every post row is named by its platform, time and caption.
    await cell(calendar, 1).getByRole('listitem', { name: `YouTube, Scheduled, ${time}, Morning clip for the first` }).waitFor();

    await stops.first().focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await focusedDay(page), 2);
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedDay(page), 9);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focusedDay(page), 1);
    assert.equal(await stops.count(), 1, 'still one tab stop');

    // Left of the first: the month before, on its last day, with the focus.
    const before = new Date(Date.UTC(later.getUTCFullYear(), later.getUTCMonth() - 1, 15));
    await page.keyboard.press('ArrowLeft');
    await showMonth(calendar, monthTitle(before));
    const last = lastOf(before.getUTCFullYear(), before.getUTCMonth());
    await eventually(async () => assert.equal(await focusedDay(page), last));
    await page.keyboard.press('ArrowRight');
    await showMonth(calendar, monthTitle(later));
    await eventually(async () => assert.equal(await focusedDay(page), 1));

    // Enter opens the day's panel and takes the focus there; Escape gives it back.
    await page.keyboard.press('Enter');
    const date = panel(page).getByRole('heading', { level: 2 });
    await date.waitFor();
    assert.equal(await date.evaluate((element) => element === document.activeElement), true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Escape');
    assert.equal(await focusedDay(page), 1);
    assert.equal(await dayButton(calendar, 1).evaluate((element) => element === document.activeElement), true);
    await auditAccessibility(page, 'calendar with a day open from the keyboard');
    await screenshot(page, 'calendar-keyboard-1280x800');
    assert.deepEqual(problems, []);
  });
});
