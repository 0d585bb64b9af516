// The media library through a working day: uploads land in the folder that
// is open and every count follows; "Search all files" finds what is not on
// the page shown; cards dragged onto a folder row move there; and every view
// stays usable on a 1024×700 window.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { auditAccessibility, e2eSuite, eventually, screenshot, ui } from './harness.mjs';

const suite = e2eSuite('media-workflow');
const { signedInPage } = suite;

const toast = (page, text) => ui.toasts(page).filter({ hasText: text }).first();

/** Every asset of the brand, read page by page from the service. */
async function everyAsset(brandId) {
  const all = [];
  for (let page = 1; ; page++) {
    const listing = await suite.api.get(`/media/assets/?page=${page}`, brandId);
    all.push(...listing.results);
    if (!listing.next) return all;
  }
}

async function openLibrary(page) {
  await ui.navButton(page, 'Media Library').click();
  const view = page.getByTestId('media-library');
  await view.getByTestId('asset-card').first().waitFor();
  const column = page.getByRole('complementary', { name: 'Folders' });
  return {
    view,
    column,
    cards: view.getByTestId('asset-card'),
    heading: view.getByRole('heading', { level: 1 }),
    allFiles: column.getByRole('button', { name: /^All Files/ }),
    row: (name) => column.getByTestId('folder-row').filter({ hasText: name }),
    /** A folder row's text with its count, "Trip 3". */
    rowText: async (name) =>
      ((await column.getByTestId('folder-row').filter({ hasText: name }).getByRole('button').first().textContent()) ?? '')
        .replace(/\s+/g, ' ')
        .trim(),
  };
}

describe('media library workflow', () => {
  test('uploads go into the open folder; counts follow uploads, drags, moves and deletes', async () => {
    const dir = suite.workspace.dir('uploads');
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x240', '-frames:v', '1', join(dir, 'trip-photo.png')]);
    const [brand] = await suite.api.get('/brands/');
    await suite.api.post('/media/folders/create/', { name: 'Trip' }, brand.id);
    const { count } = await suite.api.get('/media/assets/?page=1', brand.id);

    const { page, problems } = await signedInPage();
    const lib = await openLibrary(page);
    await eventually(async () => assert.equal(await lib.rowText('Trip'), 'Trip 0'));

    // Upload while "Trip" is open: the file lands there, and "All Files" counts the whole library.
    await lib.row('Trip').getByRole('button').first().click();
    await eventually(async () => assert.equal(await lib.heading.textContent(), 'Trip'));
    await lib.view.getByText('No media assets yet').waitFor();
    assert.match((await lib.allFiles.textContent()) ?? '', new RegExp(`\\(${count}\\)`));
    await lib.view.getByTestId('media-toolbar').getByRole('button', { name: 'Upload' }).click();
    const picker = page.getByRole('dialog', { name: 'Select Media Files' });
    await picker.locator('[aria-busy="false"]').waitFor();
    await picker.getByRole('textbox', { name: 'Go to folder' }).fill(dir);
    await picker.getByRole('button', { name: 'Go', exact: true }).click();
    await picker.getByRole('checkbox', { name: /trip-photo\.png/ }).check();
    await picker.getByRole('button', { name: 'Choose' }).click();
    await toast(page, 'Uploaded 1 file(s)').waitFor({ timeout: 60_000 });
    await lib.view.getByRole('article', { name: 'trip-photo.png', exact: true }).waitFor();
    await lib.view.getByText('1 file', { exact: true }).waitFor();
    await eventually(async () => assert.equal(await lib.rowText('Trip'), 'Trip 1'));
    await eventually(async () => assert.match((await lib.allFiles.textContent()) ?? '', new RegExp(`\\(${count + 1}\\)`)));
    await screenshot(page, 'media-upload-into-folder');
    const [placed] = (await suite.api.get('/media/assets/?page=1', brand.id)).results.filter((a) => a.name === 'trip-photo.png');
    assert.ok(placed.folder, 'the service holds the upload in the folder');

    // One card dragged onto the folder row moves it, with the move's own toast.
    await lib.allFiles.click();
    await eventually(async () => assert.equal(await lib.heading.textContent(), 'All Files'));
    const outside = lib.cards.filter({ hasNotText: 'trip-photo.png' });
    const firstName = await outside.first().getAttribute('aria-label');
    await outside.first().dragTo(lib.row('Trip'));
    await toast(page, 'Moved 1 asset(s)').waitFor();
    await eventually(async () => assert.equal(await lib.rowText('Trip'), 'Trip 2'));

    // A selected card drags the whole selection along.
    const pair = lib.cards.filter({ hasNotText: 'trip-photo.png' });
    const names = [await pair.nth(1).getAttribute('aria-label'), await pair.nth(2).getAttribute('aria-label')];
    for (const name of names) await lib.view.getByRole('article', { name, exact: true }).getByRole('checkbox').click();
    await lib.view.getByTestId('media-toolbar').getByText('2 selected').waitFor();
    await lib.view.getByRole('article', { name: names[0], exact: true }).dragTo(lib.row('Trip'));
    await toast(page, 'Moved 2 asset(s)').waitFor();
    await eventually(async () => assert.equal(await lib.rowText('Trip'), 'Trip 4'));
    const inTrip = (await everyAsset(brand.id)).filter((a) => a.folder === placed.folder).map((a) => a.name);
    assert.deepEqual(inTrip.sort(), ['trip-photo.png', firstName, ...names].sort());

    // Deleting inside the folder lowers the folder's count and the library's.
    await lib.row('Trip').getByRole('button').first().click();
    await lib.view.getByText('4 files', { exact: true }).waitFor();
    const photo = lib.view.getByRole('article', { name: 'trip-photo.png', exact: true });
    await photo.hover();
    await photo.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete', exact: true }).click();
    await toast(page, 'Asset deleted').waitFor();
    await lib.view.getByText('3 files', { exact: true }).waitFor();
    await eventually(async () => assert.equal(await lib.rowText('Trip'), 'Trip 3'));
    assert.match((await lib.allFiles.textContent()) ?? '', new RegExp(`\\(${count}\\)`));
    assert.deepEqual(problems, []);
  });

  test('"Search all files" reads the whole library and finds what is on another page', async () => {
    const [brand] = await suite.api.get('/brands/');
    const all = await everyAsset(brand.id);
    assert.ok(all.length > 20, 'the demo library has more than one page');
    const firstPage = new Set(all.slice(0, 20).map((a) => a.name));
    const target = all.slice(20).find((a) => a.name && ![...firstPage].some((name) => name.toLowerCase().includes(a.name.toLowerCase())));
    assert.ok(target, 'an asset of page 2 whose name is on no card of page 1');
    const matches = all.filter((a) => a.name.toLowerCase().includes(target.name.toLowerCase()));

    const { page, problems } = await signedInPage();
    const lib = await openLibrary(page);
    const search = lib.view.getByRole('searchbox', { name: 'Search files' });
    await search.fill(target.name.toUpperCase());
    await lib.view.getByText('No files match your search').waitFor();
    await lib.view.getByRole('button', { name: 'Search all files' }).click();
    const results = lib.view.getByRole('region', { name: 'Matches in all files' });
    const word = matches.length === 1 ? 'match' : 'matches';
    await results.getByRole('status').filter({ hasText: `${matches.length} ${word} in all ${all.length} files` }).waitFor();
    assert.deepEqual(
      (await results.getByTestId('asset-card').evaluateAll((cards) => cards.map((card) => card.getAttribute('aria-label')))).sort(),
      matches.map((a) => a.name).sort(),
    );
    await screenshot(page, 'media-search-all');
    await auditAccessibility(page, 'media-search-all');

    // Clearing the search gives the page back.
    await search.fill('');
    assert.equal(await results.count(), 0);
    await eventually(async () => assert.equal(await lib.cards.count(), 20));
    assert.deepEqual(problems, []);
  });
});

describe('a 1024×700 window', () => {
  // Room for 20 characters of a name in the caption's own type.
  const nameRoom = (page) =>
    page.getByTestId('asset-card').first().locator('.name').evaluate((name) => {
      const probe = document.createElement('span');
      probe.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap';
      probe.textContent = 'Tamper and Portafilt'; // 20 characters of a real name, capitals included
      name.append(probe);
      const needed = probe.getBoundingClientRect().width;
      probe.remove();
      return { width: name.getBoundingClientRect().width, needed };
    });

  /** Whether the view shown spills sideways out of the page area. */
  const spills = (page) =>
    page.locator('main.page-area').evaluate((area) => {
      const bounds = area.getBoundingClientRect();
      const out = [...area.querySelectorAll('*')].filter((el) => {
        const box = el.getBoundingClientRect();
        return box.width > 0 && (box.right > bounds.right + 1 || box.left < bounds.left - 1) && !el.closest('[data-scrolls-x]');
      });
      return out.slice(0, 5).map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`);
    });

  test('every view stays usable; the folder column waits behind a button; names keep 20 characters', async () => {
    const { page, problems } = await signedInPage();
    await page.setViewportSize({ width: 1024, height: 700 });

    await page.getByTestId('dashboard').waitFor();
    await page.getByTestId('dashboard').locator('.figure').first().waitFor();
    assert.deepEqual(await spills(page), []);
    await screenshot(page, '1024-dashboard');

    await ui.navButton(page, 'Calendar').click();
    await page.getByTestId('calendar').waitFor();
    assert.deepEqual(await spills(page), []);
    await screenshot(page, '1024-calendar');

    const lib = await openLibrary(page);
    assert.equal(await lib.column.isVisible(), false, 'the folder column is folded away');
    const toggle = lib.view.getByRole('button', { name: 'Folders', exact: true });
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    const { width, needed } = await nameRoom(page);
    assert.ok(width >= needed, `a card's name has ${width}px, 20 characters need ${needed}px`);
    assert.deepEqual(await spills(page), []);
    await screenshot(page, '1024-media');
    await toggle.click();
    await lib.column.waitFor();
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    await screenshot(page, '1024-media-folders');
    await auditAccessibility(page, 'media-1024-folders');
    await lib.column.getByRole('button', { name: 'Hide folders' }).click();
    await lib.column.waitFor({ state: 'hidden' });
    await toggle.click();
    await lib.column.getByRole('button', { name: 'Unfiled' }).click();
    await eventually(async () => assert.equal(await lib.heading.textContent(), 'Unfiled'));
    assert.equal(await lib.column.isVisible(), false, 'choosing a folder folds the column away again');

    await ui.navButton(page, 'Create Post').click();
    await page.getByRole('heading', { name: 'How do you want to add content?' }).waitFor();
    assert.deepEqual(await spills(page), []);
    await screenshot(page, '1024-composer-content');
    await page.getByRole('button', { name: /Select from Library/ }).click();
    const grid = page.getByRole('list', { name: 'Content library' });
    await page.getByRole('button', { name: 'Image', exact: true }).click();
    await grid.getByRole('listitem').first().getByRole('button').click();
    await page.getByRole('heading', { name: 'Select Platforms' }).waitFor();
    assert.deepEqual(await spills(page), []);
    await screenshot(page, '1024-composer-platforms');

    await ui.navButton(page, 'Settings').click();
    await page.getByTestId('settings').getByRole('heading', { name: 'Credits' }).waitFor();
    assert.deepEqual(await spills(page), []);
    await screenshot(page, '1024-settings');

    // The same media library at 1280×800: the column is back in its place.
    await page.setViewportSize({ width: 1280, height: 800 });
    await ui.navButton(page, 'Media Library').click();
    await page.getByTestId('asset-card').first().waitFor();
    assert.equal(await lib.column.isVisible(), true);
    assert.equal(await lib.view.getByRole('button', { name: 'Folders', exact: true }).isVisible(), false);
    const wide = await nameRoom(page);
    assert.ok(wide.width >= wide.needed, `at 1280 a card's name has ${wide.width}px, 20 characters need ${wide.needed}px`);
    await screenshot(page, '1280-media');
    assert.deepEqual(problems, []);
  });
});
