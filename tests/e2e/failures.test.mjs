// Nothing fails unseen, against the real program in browser mode and the
// local content service: media deletes ask first and a bulk delete names the
// service's reason for the files that stay; a listing that could not be
// loaded says so with "Try again" instead of its empty state; the offline
// banner comes when the service stops answering and goes, with the view
// loaded again, when it is back; the Google sign-in link can be copied.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { auditAccessibility, e2eSuite, eventually, screenshot, ui } from './harness.mjs';

const suite = e2eSuite('failures');
const { signedInPage, freshPage } = suite;

const IN_USE = /This file is used by \d+ post\(s\) that are still to be published\. Cancel or delete them first\./;

const toast = (page, text) => ui.toasts(page).filter({ hasText: text });

async function openMedia(page) {
  await ui.navButton(page, 'Media Library').click();
  const view = page.getByTestId('media-library');
  await view.getByTestId('asset-card').first().waitFor();
  return view;
}

/**
 * Assets of the first page that no post still to go out uses (the service
 * would refuse to delete those): the months from last to a year ahead.
 */
async function freeAssets(brandId) {
  const listing = await suite.api.get('/media/assets/?page=1', brandId);
  const used = new Set();
  const now = new Date();
  for (let offset = -1; offset <= 12; offset++) {
    const month = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + offset, 1));
    const key = `${month.getUTCFullYear()}-${String(month.getUTCMonth() + 1).padStart(2, '0')}`;
    const { posts } = await suite.api.get(`/scheduling/posts/?month=${key}`, brandId);
    for (const post of posts ?? []) if (['scheduled', 'pending'].includes(post.status)) used.add(post.media_asset);
  }
  const free = listing.results.filter((asset) => !used.has(asset.id));
  assert.ok(free.length >= 2, 'the first page has assets no waiting post uses');
  return free;
}

describe('deleting media', () => {
  test('one file: the question names it; Cancel keeps it, Delete removes it', async () => {
    const { page, problems } = await signedInPage();
    const [brand] = await suite.api.get('/brands/');
    const [asset] = await freeAssets(brand.id);
    const view = await openMedia(page);
    const card = view.getByRole('article', { name: asset.name, exact: true });

    await card.hover();
    await card.getByRole('button', { name: 'Delete', exact: true }).click();
    const dialog = page.getByRole('alertdialog', { name: `Delete '${asset.name}'?` });
    await dialog.getByText("This can't be undone.").waitFor();
    await screenshot(page, 'media-delete-confirm');
    await auditAccessibility(page, 'the media delete confirmation');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await card.count(), 1);
    assert.equal(await toast(page, 'Asset deleted').count(), 0);

    // The context menu's Delete asks the same question.
    await card.click({ button: 'right' });
    await page.getByRole('menu').getByRole('menuitem', { name: 'Delete' }).click();
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    await toast(page, 'Asset deleted').first().waitFor();
    await card.waitFor({ state: 'detached' });
    const after = await suite.api.get('/media/assets/?page=1', brand.id);
    assert.ok(!after.results.some((each) => each.id === asset.id));
    assert.deepEqual(problems, []);
  });

  test('a selection with a file in use: the others go, that one stays selected, and the toast says why', async () => {
    const { page, problems } = await signedInPage();
    const [brand] = await suite.api.get('/brands/');
    const [used, free] = await freeAssets(brand.id);
    const tomorrow = new Date(Date.now() + 86_400_000).toISOString();
    await suite.api.post(
      '/scheduling/schedule-content/',
      { media_asset_id: used.id, platforms: { instagram: { caption: 'Keeps its picture', hashtags: '' } }, scheduled_at: tomorrow },
      brand.id,
    );
    const view = await openMedia(page);
    const toolbar = view.getByTestId('media-toolbar');
    for (const asset of [used, free]) await view.getByRole('article', { name: asset.name, exact: true }).click();
    await toolbar.getByText('2 selected').waitFor();

    await toolbar.getByRole('button', { name: 'Delete', exact: true }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Delete 2 files?' });
    await dialog.getByText(used.name).waitFor();
    await dialog.getByText(free.name).waitFor();
    await dialog.getByRole('button', { name: 'Delete 2 files' }).click();

    await toast(page, 'Deleted 1 asset(s)').first().waitFor();
    const refusal = toast(page, "1 of 2 files couldn't be deleted");
    await refusal.first().waitFor();
    assert.match((await refusal.first().textContent()) ?? '', IN_USE);
    await screenshot(page, 'media-bulk-delete-refused');

    // The file in use is still there, and still selected; the other is gone.
    const kept = view.getByRole('article', { name: used.name, exact: true });
    await kept.waitFor();
    await toolbar.getByText('1 selected').waitFor();
    assert.equal(await kept.getByRole('checkbox').getAttribute('aria-checked'), 'true');
    assert.equal(await view.getByRole('article', { name: free.name, exact: true }).count(), 0);
    const after = await suite.api.get('/media/assets/?page=1', brand.id);
    assert.ok(after.results.some((asset) => asset.id === used.id));
    assert.ok(!after.results.some((asset) => asset.id === free.id));
    assert.deepEqual(problems, []);
  });
});

describe('Google sign-in without a browser', () => {
  test('the waiting box shows the sign-in link and copies it', async () => {
    const { app, page, context, problems } = await freshPage();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.origin });
    app.setGoogleAgrees(false);
    await ui.loginScreen(page).waitFor();
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    const waiting = page.getByTestId('google-waiting');
    const link = waiting.getByRole('textbox', { name: 'Google sign-in link' });
    await link.waitFor({ timeout: 10_000 });
    const url = await link.inputValue();
    assert.ok(url.startsWith(`${suite.service.baseUrl}/auth/desktop/google/start/`), url);
    await eventually(() => assert.deepEqual(app.browserLog().slice(0, 1).map((line) => line.split(' ').pop()), [url]));

    await waiting.getByRole('button', { name: 'Copy link' }).click();
    await waiting.getByText('Link copied').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), url);
    await screenshot(page, 'login-google-link');

    await waiting.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Continue with Google' }).waitFor();
    assert.deepEqual(problems, []);
  });
});

// Last: this stops the service and brings it back.
describe('when the service stops answering', () => {
  test('a failed listing shows why with Try again; the offline banner comes, retries and goes, and the view loads again', async () => {
    const { page, problems } = await signedInPage();
    const [brand] = await suite.api.get('/brands/');
    const listing = await suite.api.get('/media/assets/?page=1', brand.id);
    await openMedia(page);
    await ui.navButton(page, 'Dashboard').click();
    await page.getByTestId('dashboard').locator('.counter').first().waitFor();

    await suite.service.stop();
    await ui.navButton(page, 'Media Library').click();
    const view = page.getByTestId('media-library');
    const failed = view.getByRole('alert').filter({ hasText: "Couldn't load your media" });
    await failed.waitFor();
    await failed.getByText("Can't reach Quorvel. Check your connection.").waitFor();
    await failed.getByRole('button', { name: 'Try again' }).waitFor();
    // No empty state and no made-up total.
    for (const text of ['No media assets yet', 'All Files (0)']) assert.equal(await view.getByText(text, { exact: true }).count(), 0, text);
    assert.equal(await view.getByText('(0)', { exact: true }).count(), 0);
    // The technical text is there for whoever wants it.
    await failed.getByRole('button', { name: 'Details' }).click();
    await failed.getByText(/request failed: /).waitFor();

    const banner = page.getByTestId('offline-banner');
    await banner.getByText("You're offline").waitFor();
    assert.equal(await page.getByTestId('offline-banner').count(), 1);
    // Failures while offline raise no toasts: the banner says it once.
    await failed.getByRole('button', { name: 'Try again' }).click();
    await failed.waitFor();
    await banner.getByRole('button', { name: 'Retry now' }).click();
    await banner.waitFor();
    assert.equal(await ui.toasts(page).count(), 0);
    await screenshot(page, 'media-load-failed-offline');
    await auditAccessibility(page, 'the offline banner over a failed listing');

    // Other views say the same.
    await ui.navButton(page, 'Dashboard').click();
    await page.getByTestId('dashboard').getByRole('alert').filter({ hasText: "Couldn't load the dashboard" }).waitFor();
    await ui.navButton(page, 'Media Library').click();
    await failed.waitFor();

    await suite.service.resume();
    // The window coming back to the front tries at once; the banner goes and the view loads.
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await banner.waitFor({ state: 'detached', timeout: 15_000 });
    await view.getByText(`${listing.count} files`, { exact: true }).waitFor();
    assert.equal(await failed.count(), 0);
    await screenshot(page, 'media-back-online');
    assert.equal(await ui.toasts(page).count(), 0);
    assert.deepEqual(problems, []);
  });

  test('the banner also goes by itself, on the backoff, once the service answers', async () => {
    const { page, problems } = await signedInPage();
    await page.getByTestId('dashboard').locator('.counter').first().waitFor();
    await suite.service.stop();
    await ui.navButton(page, 'Settings').click();
    const banner = page.getByTestId('offline-banner');
    await banner.waitFor();
    const settings = page.getByTestId('settings');
    await settings.getByText("Couldn't load your subscription").waitFor();
    await screenshot(page, 'offline-banner');
    await suite.service.resume();
    // No focus, no click: the next probe (at most 30 s away) finds it.
    await banner.waitFor({ state: 'detached', timeout: 45_000 });
    await settings.getByRole('button', { name: 'Manage on web' }).first().waitFor();
    assert.equal(await settings.getByText("Couldn't load your subscription").count(), 0);
    assert.deepEqual(problems, []);
  });
});
