// The media library against the real program in browser mode and the local
// content service: paging, tabs, search, folders, moving and deleting assets,
// and uploading through the in-page file picker with its progress panel.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import {
  auditAccessibility,
  e2eSuite,
  eventually,
  screenshot,
  ui,
} from './harness.mjs';

const suite = e2eSuite('media');
const { signedInPage } = suite;

/** A picture and a short clip made here, in a folder of the workspace. */
function makeUploads() {
  const dir = suite.workspace.dir('uploads');
  const ffmpeg = (...args) => execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
  ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=640x480', '-frames:v', '1', join(dir, 'e2e-photo.png'));
  ffmpeg('-f', 'lavfi', '-i', 'smptebars=size=320x240:rate=25', '-t', '2', '-pix_fmt', 'yuv420p', join(dir, 'e2e-clip.mp4'));
  ffmpeg('-f', 'lavfi', '-i', 'mandelbrot=size=320x320', '-frames:v', '1', join(dir, 'e2e-spare.png'));
  return dir;
}

const toast = (page, text) => ui.toasts(page).filter({ hasText: text });

async function expectToast(page, text) {
  await toast(page, text).first().waitFor({ timeout: 10_000 });
}

describe('media library', () => {
  test('pages, filters and searches the library; keeps folders; moves and deletes assets', async () => {
    const { page, problems } = await signedInPage();
    const [brand] = await suite.api.get('/brands/');
    const listing = await suite.api.get('/media/assets/?page=1', brand.id);
    const videos = await suite.api.get('/media/assets/?page=1&type=video', brand.id);
    assert.ok(listing.count > 20, 'the demo brand has more than one page of assets');

    await ui.navButton(page, 'Media Library').click();
    const view = page.getByTestId('media-library');
    const column = page.getByRole('complementary', { name: 'Folders' });
    const cards = view.getByTestId('asset-card');
    const toolbar = view.getByTestId('media-toolbar');
    const pages = Math.ceil(listing.count / 20);

    await view.getByText(`${listing.count} files`, { exact: true }).waitFor();
    assert.equal(await view.getByRole('heading', { level: 1 }).textContent(), 'All Files');
    assert.equal(await cards.count(), listing.results.length);
    assert.match((await column.getByRole('button', { name: /^All Files/ }).textContent()) ?? '', new RegExp(`\\(${listing.count}\\)`));
    await view.getByText(`Page 1 of ${pages}`).waitFor();
    await screenshot(page, 'media-library');

    // Paging.
    await view.getByRole('button', { name: 'Next' }).click();
    await view.getByText(`Page 2 of ${pages}`).waitFor();
    const second = await suite.api.get('/media/assets/?page=2', brand.id);
    await eventually(async () => assert.equal(await cards.count(), second.results.length));
    await view.getByRole('button', { name: 'Previous' }).click();
    await view.getByText(`Page 1 of ${pages}`).waitFor();

    // Type tabs.
    await view.getByRole('radio', { name: 'Videos' }).click();
    await view.getByText(`${videos.count} ${videos.count === 1 ? 'file' : 'files'}`, { exact: true }).waitFor();
    assert.ok(videos.count > 0, 'the demo brand has clips');
    assert.deepEqual(new Set(await cards.getByText(/^(VIDEO|IMG)$/).allTextContents()), new Set(['VIDEO']));
    await screenshot(page, 'media-videos');
    await view.getByRole('radio', { name: 'All' }).click();
    await view.getByText(`${listing.count} files`, { exact: true }).waitFor();

    // Search on screen only.
    const search = view.getByRole('searchbox', { name: 'Search files' });
    const someName = listing.results[0].name;
    const word = someName.split(/[\s.]/)[0].toUpperCase();
    await search.fill(word);
    const expected = listing.results.filter((asset) => asset.name.toLowerCase().includes(word.toLowerCase()));
    await eventually(async () => assert.equal(await cards.count(), expected.length));
    await search.fill('no such file anywhere');
    await view.getByText('No files match your search').waitFor();
    await screenshot(page, 'media-search-empty');
    await search.fill('');

    // Folders: create, rename.
    await column.getByRole('button', { name: 'Create folder' }).click();
    await column.getByRole('textbox', { name: 'New folder name' }).fill('  Launch shots  ');
    await column.getByRole('button', { name: 'Add' }).click();
    await expectToast(page, 'Folder created');
    const row = column.getByTestId('folder-row').filter({ hasText: 'Launch shots' });
    await row.waitFor();
    await row.hover();
    await row.getByRole('button', { name: 'Rename' }).click();
    const renameBox = column.getByRole('textbox', { name: 'Folder name' });
    await renameBox.fill('Launch day');
    await renameBox.press('Enter');
    await expectToast(page, 'Folder renamed');
    const renamed = column.getByTestId('folder-row').filter({ hasText: 'Launch day' });
    await renamed.waitFor();
    const rowText = async () => ((await renamed.getByRole('button').first().textContent()) ?? '').replace(/\s+/g, ' ').trim();
    assert.match(await rowText(), /^Launch day ?0$/);

    // Move two assets into it; the counts follow.
    const [first, secondAsset] = listing.results;
    await view.getByRole('article', { name: first.name, exact: true }).click();
    await view.getByRole('article', { name: secondAsset.name, exact: true }).getByRole('checkbox').click();
    await toolbar.getByText('2 selected').waitFor();
    await toolbar.getByRole('button', { name: 'Move to folder' }).click();
    const dialog = page.getByRole('dialog', { name: 'Move to folder' });
    await dialog.getByText('Moving 2 files').waitFor();
    await screenshot(page, 'media-move-dialog');
    await dialog.getByRole('button', { name: 'Launch day' }).click();
    await expectToast(page, 'Moved 2 asset(s)');
    await dialog.waitFor({ state: 'detached' });
    await eventually(async () => assert.match(await rowText(), /^Launch day ?2$/));
    await renamed.getByRole('button').first().click();
    assert.equal(await view.getByRole('heading', { level: 1 }).textContent(), 'Launch day');
    await view.getByText('2 files', { exact: true }).waitFor();
    // "All Files" counts the whole library, whichever folder is open.
    assert.match((await column.getByRole('button', { name: /^All Files/ }).textContent()) ?? '', new RegExp(`\\(${listing.count}\\)`));
    assert.deepEqual((await cards.locator('.name').allTextContents()).sort(), [first.name, secondAsset.name].sort());
    await screenshot(page, 'media-folder');

    // Deleting the folder being viewed goes back to All Files; its assets stay.
    await renamed.hover();
    await renamed.getByRole('button', { name: 'Delete folder' }).click();
    await expectToast(page, 'Folder deleted');
    await eventually(async () => assert.equal(await view.getByRole('heading', { level: 1 }).textContent(), 'All Files'));
    await view.getByText(`${listing.count} files`, { exact: true }).waitFor();
    assert.equal(await renamed.count(), 0);

    // The context menu moves one asset.
    await cards.first().click({ button: 'right' });
    const menu = page.getByRole('menu');
    await menu.getByRole('menuitem', { name: 'Move to folder' }).click();
    await page.getByRole('dialog', { name: 'Move to folder' }).getByText('Moving 1 file').waitFor();
    await page.getByRole('dialog', { name: 'Move to folder' }).getByRole('button', { name: 'Cancel' }).click();

    // A file dropped on a browser tab has no path: the page says what to do instead.
    const dataTransfer = await page.evaluateHandle(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['x'], 'dropped.png', { type: 'image/png' }));
      return transfer;
    });
    await view.dispatchEvent('dragenter', { dataTransfer });
    await view.getByText('Drop files to upload').waitFor();
    await screenshot(page, 'media-drop-zone');
    await view.dispatchEvent('drop', { dataTransfer });
    await expectToast(page, 'Use the Upload button');
    assert.equal(await view.getByText('Drop files to upload').count(), 0);

    await auditAccessibility(page, 'media-library');
    assert.deepEqual(problems, []);
  });

  test('uploads through the in-page picker with progress, shows previews, deletes one and a selection', async () => {
    const folder = makeUploads();
    const { page, problems } = await signedInPage();
    const [brand] = await suite.api.get('/brands/');
    const before = await suite.api.get('/media/assets/?page=1', brand.id);

    await ui.navButton(page, 'Media Library').click();
    const view = page.getByTestId('media-library');
    const cards = view.getByTestId('asset-card');
    const toolbar = view.getByTestId('media-toolbar');
    await view.getByText(`${before.count} files`, { exact: true }).waitFor();

    await toolbar.getByRole('button', { name: 'Upload' }).click();
    const picker = page.getByRole('dialog', { name: 'Select Media Files' });
    await picker.waitFor();
    // The picker opens in the home folder (an empty one here).
    await picker.locator('[aria-busy="false"]').waitFor();
    await picker.getByRole('textbox', { name: 'Go to folder' }).fill(folder);
    await picker.getByRole('button', { name: 'Go', exact: true }).click();
    const photo = picker.getByRole('checkbox', { name: /e2e-photo\.png/ });
    await photo.waitFor();
    await photo.check();
    await picker.getByRole('checkbox', { name: /e2e-clip\.mp4/ }).check();
    await picker.getByRole('checkbox', { name: /e2e-spare\.png/ }).check();
    await picker.getByText('3 files selected').waitFor();
    await screenshot(page, 'media-picker');
    await auditAccessibility(page, 'media-picker');
    await picker.getByRole('button', { name: 'Choose' }).click();

    const panel = page.getByTestId('upload-panel');
    await panel.waitFor();
    await panel.getByRole('heading', { name: '3 files uploaded' }).waitFor({ timeout: 60_000 });
    assert.deepEqual(await panel.getByRole('progressbar').evaluateAll((bars) => bars.map((bar) => bar.getAttribute('aria-valuenow'))), [
      '100',
      '100',
      '100',
    ]);
    assert.deepEqual(await panel.getByText('Done').count(), 3);
    await expectToast(page, 'Uploaded 3 file(s)');
    await view.getByText(`${before.count + 3} files`, { exact: true }).waitFor();
    await screenshot(page, 'media-uploaded');
    await auditAccessibility(page, 'media-upload-panel');

    // The new assets show their previews, served back by the suite.service.
    await view.getByRole('searchbox', { name: 'Search files' }).fill('e2e-');
    await eventually(async () => assert.equal(await cards.count(), 3));
    const card = (name) => view.getByRole('article', { name, exact: true });
    for (const name of ['e2e-photo.png', 'e2e-clip.mp4', 'e2e-spare.png']) {
      const img = card(name).getByRole('img', { name });
      await eventually(async () => assert.ok(await img.evaluate((el) => el.complete && el.naturalWidth > 0), `${name} shows a preview`));
    }
    assert.equal(await card('e2e-clip.mp4').getByText('VIDEO', { exact: true }).count(), 1);
    await panel.getByRole('button', { name: 'Close uploads' }).click();
    await screenshot(page, 'media-uploaded-previews');

    // One asset by its bin, then the rest as a selection.
    const photoCard = card('e2e-photo.png');
    await photoCard.hover();
    await photoCard.getByRole('button', { name: 'Delete', exact: true }).click();
    await page
      .getByRole('alertdialog', { name: "Delete 'e2e-photo.png'?" })
      .getByRole('button', { name: 'Delete', exact: true })
      .click();
    await expectToast(page, 'Asset deleted');
    await eventually(async () => assert.equal(await cards.count(), 2));
    await view.getByText(`${before.count + 2} files`, { exact: true }).waitFor();

    await view.getByRole('button', { name: 'Select all' }).click();
    await view.getByRole('button', { name: 'Deselect all' }).waitFor();
    await view.getByRole('button', { name: 'Deselect all' }).click();
    for (const name of ['e2e-clip.mp4', 'e2e-spare.png']) await card(name).click();
    await toolbar.getByText('2 selected').waitFor();
    await toolbar.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByRole('alertdialog', { name: 'Delete 2 files?' }).getByRole('button', { name: 'Delete 2 files' }).click();
    await expectToast(page, 'Deleted 2 asset(s)');
    await view.getByText('No files match your search').waitFor();
    await view.getByRole('searchbox', { name: 'Search files' }).fill('');
    await view.getByText(`${before.count} files`, { exact: true }).waitFor();
    const after = await suite.api.get('/media/assets/?page=1', brand.id);
    assert.equal(after.count, before.count);
    assert.deepEqual(problems, []);
  });
});
