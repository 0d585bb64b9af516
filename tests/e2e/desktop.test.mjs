// What makes the page a desktop citizen, against the real program and
// content service: the notifications bell and panel (what was seen kept by
// the program; the service has no read marks to set), desktop notifications
// asked for when a post goes out, and the keyboard (shortcuts, their sheet
// and the quick switcher).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { TIME_ZONE, auditAccessibility, e2eSuite, eventually, screenshot, ui } from './harness.mjs';

const suite = e2eSuite('desktop');

// One signed-in tab for the whole file; each test picks up where the last left.
let tab = null;
async function page() {
  tab ??= await suite.signedInPage();
  return tab.page;
}

const bell = (page) => page.getByTestId('notification-bell');
const panel = (page) => page.getByRole('dialog', { name: 'Notifications' });
const unreadOnService = async () => (await suite.api.get('/notifications/unread-count/')).unread_count;
const current = async (page, label) =>
  eventually(async () => assert.equal(await ui.navButton(page, label).getAttribute('aria-current'), 'page'));

/** The next call of an operation that the page makes, with its arguments. */
function nextCall(page, op) {
  return page
    .waitForRequest((request) => request.url().endsWith('/bridge/call') && request.postDataJSON()?.op === op, {
      timeout: 20_000,
    })
    .then((request) => request.postDataJSON().args);
}

/** Answers of the unread count from now on; resolves with the first. */
function nextCountAnswer(page) {
  return page.waitForResponse(
    (response) =>
      response.url().endsWith('/bridge/call') && response.request().postDataJSON()?.op === 'GetUnreadNotificationCount',
  );
}

const localDayOf = (iso) =>
  new Intl.DateTimeFormat('en-CA', { timeZone: TIME_ZONE, year: 'numeric', month: '2-digit', day: '2-digit' }).format(
    new Date(iso),
  );

describe('notifications', () => {
  test('the bell shows the unread count; opening the panel lists them newest first and clears it for good', async () => {
    const p = await page();
    const unread = await unreadOnService();
    assert.ok(unread > 0, 'the demo user starts with unread notifications');
    await eventually(async () => assert.equal(await bell(p).getAttribute('aria-label'), `Notifications, ${unread} unread`));
    assert.equal(await bell(p).getAttribute('title'), `Notifications, ${unread} unread`);
    const expected = await suite.api.get('/notifications/');

    await bell(p).click();
    const list = panel(p).getByRole('list', { name: 'Notifications, newest first' });
    await list.waitFor();
    const items = list.getByRole('listitem');
    await eventually(async () => assert.equal(await items.count(), expected.length));
    for (const [index, note] of expected.slice(0, 3).entries()) {
      const text = await items.nth(index).textContent();
      assert.ok(text.includes(note.title) && text.includes(note.message), `item ${index}: ${text}`);
    }
    // The unread ones keep their mark while the panel that showed them is open.
    assert.equal(await list.getByText('(unread)').count(), unread);
    const newest = (await items.first().locator('time').textContent()).trim();
    const hours = Math.floor((Date.now() - Date.parse(expected[0].created_at)) / 3_600_000);
    if (hours >= 1 && hours < 24) assert.equal(newest, `${hours} h ago`);
    else assert.match(newest, /^(just now|\d+ min ago|yesterday|\d{1,2} [A-Z][a-z]{2}( \d{4})?)$/);

    await eventually(async () => assert.equal(await bell(p).getAttribute('aria-label'), 'Notifications'));
    // Nothing was asked of the service: what the user has seen is the program's to keep.
    assert.equal(await unreadOnService(), unread);
    await screenshot(p, 'notifications-panel');
    await auditAccessibility(p, 'the notifications panel');

    await p.keyboard.press('Escape');
    await panel(p).waitFor({ state: 'detached' });
    assert.equal(await p.evaluate(() => document.activeElement?.getAttribute('data-testid')), 'notification-bell');

    // Seen stays seen: after a reload the service still counts them unread, the bell does not.
    const answered = nextCountAnswer(p);
    await p.reload();
    await ui.mainLayout(p).waitFor();
    await answered;
    await eventually(async () => assert.equal(await bell(p).getAttribute('aria-label'), 'Notifications'));
    await bell(p).click();
    await panel(p).getByRole('listitem').first().waitFor();
    assert.equal(await panel(p).getByText('(unread)').count(), 0);
    // A click elsewhere (the sidebar's free space below the pages) closes it.
    const nav = await ui.mainLayout(p).boundingBox();
    await p.mouse.click(nav.x + nav.width / 2, nav.y + nav.height - 20);
    await panel(p).waitFor({ state: 'detached' });
    assert.deepEqual(tab.problems, []);
  });

  test('a post published while the page runs raises a desktop notification for its day', async () => {
    const p = await page();
    const brandId = (await suite.api.get('/brands/'))[0].id;
    const shown = nextCall(p, 'ShowDesktopNotification');
    await suite.api.post(
      '/scheduling/schedule-content/',
      { platforms: { instagram: { caption: 'Out now', hashtags: '#now' } }, post_now: true },
      brandId,
    );
    const outcome = await eventually(async () => {
      const [newest] = await suite.api.get('/notifications/');
      assert.ok(newest && !newest.is_read && /^Post (published|failed)$/.test(newest.title), JSON.stringify(newest));
      return newest;
    }, 20_000);
    // The window coming back to the front asks at once, without the minute's wait.
    await p.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.deepEqual(await shown, [outcome.title, outcome.message, `calendar:${localDayOf(outcome.created_at)}`]);
    await eventually(async () => assert.equal(await bell(p).getAttribute('aria-label'), 'Notifications, 1 unread'));
    // Browser mode has no desktop notifications: the failed call says nothing.
    assert.equal(await ui.toasts(p).count(), 0);
    assert.deepEqual(tab.problems, []);
  });
});

describe('keyboard', () => {
  const heading = (p) => p.getByTestId('calendar').getByRole('heading', { level: 1 });
  const monthTitle = (date) =>
    new Intl.DateTimeFormat('en-GB', { timeZone: TIME_ZONE, month: 'long', year: 'numeric' }).format(date);
  const now = new Date();
  const nextMonth = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + 1, 15));

  test('g c opens the calendar, arrows move the month and t comes back to today', async () => {
    const p = await page();
    await p.getByRole('heading', { level: 1 }).first().click(); // the page has the keyboard, no field does
    await p.keyboard.press('g');
    await p.keyboard.press('c');
    await current(p, 'Calendar');
    await eventually(async () => assert.equal(await heading(p).textContent(), monthTitle(now)));
    await p.keyboard.press('ArrowRight');
    await eventually(async () => assert.equal(await heading(p).textContent(), monthTitle(nextMonth)));
    await p.keyboard.press('ArrowLeft');
    await eventually(async () => assert.equal(await heading(p).textContent(), monthTitle(now)));
    await p.keyboard.press('ArrowRight');
    await p.keyboard.press('t');
    await eventually(async () => assert.equal(await heading(p).textContent(), monthTitle(now)));
    // The buttons say which keys they answer to.
    const calendar = p.getByTestId('calendar');
    assert.equal(await calendar.getByRole('button', { name: 'Next month' }).getAttribute('title'), 'Next month (→)');
    assert.equal(await calendar.getByRole('button', { name: 'Today', exact: true }).getAttribute('title'), 'Today (T)');
    assert.equal(await ui.navButton(p, 'Create Post').getAttribute('title'), 'Create Post (Ctrl+N)');
  });

  test('? shows the shortcuts sheet; Escape closes it', async () => {
    const p = await page();
    await p.keyboard.press('Shift+Slash');
    const sheet = p.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await sheet.waitFor();
    for (const label of ['New post', 'Go to the calendar', 'Previous month', 'Switch to a page or brand']) {
      await sheet.getByText(label, { exact: true }).waitFor();
    }
    await screenshot(p, 'keyboard-shortcuts-sheet');
    await auditAccessibility(p, 'the keyboard shortcuts sheet');
    // Shortcuts wait while a dialog is open.
    await p.keyboard.press('g');
    await p.keyboard.press('d');
    await p.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await current(p, 'Calendar');
  });

  test('Ctrl+K switches page and brand from the keyboard', async () => {
    const p = await page();
    await p.keyboard.press('Control+k');
    const switcher = p.getByRole('dialog', { name: 'Quick switcher' });
    const field = switcher.getByRole('combobox', { name: 'Find a page or brand' });
    await field.waitFor();
    await field.fill('media');
    await p.keyboard.press('Enter');
    await switcher.waitFor({ state: 'detached' });
    await current(p, 'Media Library');

    const brands = await suite.api.get('/brands/');
    await p.keyboard.press('Control+k');
    await field.waitFor();
    // Down from the first match to the second brand, then Enter.
    await field.fill('');
    const options = switcher.getByRole('option');
    const labels = await options.allTextContents();
    const target = labels.findIndex((text) => text.includes(brands[1].name));
    assert.ok(target > 0, `the list offers ${brands[1].name}: ${labels}`);
    for (let i = 0; i < target; i++) await p.keyboard.press('ArrowDown');
    assert.equal(await options.nth(target).getAttribute('aria-selected'), 'true');
    await p.keyboard.press('Enter');
    await eventually(async () => assert.ok((await ui.brandSwitcher(p).textContent()).includes(brands[1].name)));
    await current(p, 'Media Library');
  });

  test('keys typed into a field stay there; Ctrl+N opens the composer', async () => {
    const p = await page();
    const search = p.getByRole('searchbox', { name: 'Search files' });
    await search.click();
    await p.keyboard.type('gd?');
    assert.equal(await search.inputValue(), 'gd?');
    await current(p, 'Media Library');
    assert.equal(await p.getByRole('dialog').count(), 0);
    await p.getByRole('heading', { level: 1 }).first().click();
    await p.keyboard.press('Control+n');
    await current(p, 'Create Post');
    assert.deepEqual(tab.problems, []);
  });
});
