// The composer as people use it every day: a compression that says why it
// runs and how long it still needs and can be cancelled, a clip too long for
// a platform named before anything is encoded, generated text that asks
// before it replaces the user's own, and accounts whose sign-in expired.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { auditAccessibility, e2eSuite, eventually, screenshot, ui } from './harness.mjs';

const suite = e2eSuite('composer-workflow');

const toast = (page, text) => ui.toasts(page).filter({ hasText: text }).first();
const readyRow = (page, label) =>
  page.locator('section', { has: page.getByRole('heading', { name: 'Ready to post' }) }).getByRole('button', { name: new RegExp(`^${label}`) });

/** Screenshots at the two window sizes people use. */
async function screenshots(page, name) {
  await screenshot(page, `${name}-1280`);
  await page.setViewportSize({ width: 1024, height: 700 });
  await screenshot(page, `${name}-1024`);
  await page.setViewportSize({ width: 1280, height: 800 });
}

/** A clip made with the real ffmpeg: the test pattern at the given size, rate and length. */
function makeClip(name, size, rate, seconds) {
  const clip = join(suite.workspace.dir('videos'), name);
  execFileSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=${rate}:duration=${seconds}`,
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', clip,
  ]);
  return clip;
}

async function openComposer() {
  const tab = await suite.signedInPage();
  await ui.navButton(tab.page, 'Create Post').click();
  await tab.page.getByRole('heading', { name: 'How do you want to add content?' }).waitFor();
  return tab;
}

/** Picks a video on this computer through the page's file picker; the composer holds it for its checks. */
async function pickVideo(page, clip) {
  const [folder, name] = [clip.slice(0, clip.lastIndexOf('/')), clip.slice(clip.lastIndexOf('/') + 1)];
  await page.getByRole('button', { name: /Upload from Computer/ }).click();
  await page.getByRole('button', { name: /Click to browse files/ }).click();
  const picker = page.getByTestId('file-picker');
  await picker.locator('.list[aria-busy="false"]').waitFor();
  await picker.getByLabel('Go to folder').fill(folder);
  await picker.getByRole('button', { name: 'Go', exact: true }).click();
  await picker.getByText(name).click();
  await page.getByRole('button', { name: 'Choose', exact: true }).click();
  await toast(page, 'Video selected - will optimize before uploading').waitFor();
}

describe('composer workflow', () => {
  test('a compression says why, shows progress and the time left, and Cancel stops it', async () => {
    // 1280 wide breaks Instagram's 1080; long enough that the encoder is still busy when Cancel is pressed.
    const clip = makeClip('wide-long.mp4', '1280x720', 30, 40);
    const { page, problems } = await openComposer();
    await pickVideo(page, clip);
    await readyRow(page, 'Instagram').click();
    await page.getByRole('button', { name: 'Continue to Captions' }).click();

    // On step 3 the panel stands above the editor while the user writes.
    const panel = page.getByRole('region', { name: /Compressing video/ });
    await panel.getByText('Instagram allows up to 1080×1920; this video is 1280×720').waitFor();
    const bar = panel.getByRole('progressbar', { name: 'Compression' });
    await eventually(async () => assert.ok(Number(await bar.getAttribute('aria-valuenow')) > 0, 'progress moves'), 60_000);
    await panel.getByText(/^(About \d+ (min|s)|A few seconds).* left$/).waitFor({ timeout: 30_000 });
    assert.match(await bar.getAttribute('aria-valuetext'), /^\d+%, (About|A few)/);
    await screenshots(page, 'composer-workflow-1-compressing');
    await auditAccessibility(page, 'composer compression panel');

    await panel.getByRole('button', { name: 'Cancel' }).click();
    await toast(page, 'Compression cancelled').waitFor();
    await panel.waitFor({ state: 'detached' });
    assert.equal(await toast(page, 'Compression failed').count(), 0, 'a cancelled compression is no failure');

    // Nothing was uploaded: the video still waits, its warning and "Compress" ready for another try.
    await page.getByLabel('Caption', { exact: true }).fill('Not yet');
    await page.getByRole('button', { name: 'Schedule Post' }).click();
    await toast(page, 'Video is still being processed. Please wait for compression to finish.').waitFor();
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    const details = page.getByRole('region', { name: 'Video Details' });
    await details.getByText('Video exceeds limits for some platforms').waitFor();
    await details.getByRole('button', { name: 'Compress' }).waitFor();
    await screenshot(page, 'composer-workflow-2-cancelled');
    assert.deepEqual(problems, []);
  });

  test('a clip too long for a platform is named before compressing; leaving that platform out lets the rest go on', async () => {
    const clip = makeClip('long-small.mp4', '160x120', 1, 95);
    const { page, problems } = await openComposer();
    await pickVideo(page, clip);
    await readyRow(page, 'Instagram').click();
    await readyRow(page, 'Facebook').click();

    const details = page.getByRole('region', { name: 'Video Details' });
    const notice = details.getByRole('alert').filter({ hasText: 'Compression cannot shorten a video' });
    await notice.getByText('The video is too long for Instagram (1m 35s, at most 1m 30s)', { exact: false }).waitFor();
    await screenshots(page, 'composer-workflow-3-too-long');
    await auditAccessibility(page, 'composer clip too long');

    await notice.getByRole('button', { name: 'Leave Instagram out' }).click();
    await notice.waitFor({ state: 'detached' });
    assert.equal(await readyRow(page, 'Instagram').getAttribute('aria-pressed'), 'false');
    assert.equal(await readyRow(page, 'Facebook').getAttribute('aria-pressed'), 'true');

    // Within Facebook's limits: uploaded as it is, without compressing.
    await page.getByRole('button', { name: 'Continue to Captions' }).click();
    await toast(page, 'Video uploaded').waitFor({ timeout: 60_000 });
    assert.equal(await toast(page, 'Compressed to').count(), 0);
    assert.deepEqual(problems, []);
  });

  test('generated text asks before replacing the user\'s own and says its cost; expired accounts offer Reconnect', async () => {
    const { page, app, problems } = await openComposer();
    await page.getByRole('button', { name: /Select from Library/ }).click();
    const grid = page.getByRole('list', { name: 'Content library' });
    await page.getByRole('button', { name: 'Image', exact: true }).click();
    await grid.getByRole('listitem').first().getByRole('button').click();

    // Step 2: the demo user's "Northwind Events" lost its Facebook sign-in.
    const expired = page.getByRole('alert').filter({ hasText: 'Northwind Events needs reconnecting' });
    await expired.waitFor();
    await readyRow(page, 'Instagram').click();
    await readyRow(page, 'Facebook').click();
    await screenshots(page, 'composer-workflow-4-reconnect');
    await auditAccessibility(page, 'composer expired account');
    await page.getByRole('button', { name: 'Continue to Captions' }).click();

    await page.getByRole('heading', { name: 'Instagram Settings' }).waitFor();
    const caption = page.getByLabel('Caption', { exact: true });
    await caption.fill('My own words about spring');
    const shared = page.getByRole('group', { name: 'AI for all platforms' });
    await shared.getByText('Uses 2 credits').waitFor();
    await shared.getByRole('button', { name: 'Generate All' }).click();

    const question = page.getByRole('dialog', { name: 'Replace your caption?' });
    await question.getByText('what you wrote for Instagram').waitFor();
    await screenshots(page, 'composer-workflow-5-replace-question');
    await auditAccessibility(page, 'composer replace question');
    await question.getByRole('button', { name: 'Keep mine' }).click();
    await toast(page, 'Captions generated for all platforms').waitFor();
    assert.equal(await caption.inputValue(), 'My own words about spring', 'Keep mine keeps the typed caption');
    await page.getByRole('tab', { name: 'Facebook' }).click();
    const message = page.getByLabel('Message', { exact: true });
    assert.ok((await message.inputValue()).length > 0, 'the platform without text of its own was written');

    // Generated text left as it came is replaced without a question; the user's own only with one.
    await page.getByRole('tab', { name: 'Instagram' }).click();
    await page.getByRole('button', { name: 'Generate All' }).click();
    await question.getByRole('button', { name: 'Replace' }).click();
    await eventually(async () => assert.notEqual(await caption.inputValue(), 'My own words about spring'));

    // The editor of the platform names the expired account too; Reconnect opens the service's page.
    await page.getByRole('tab', { name: 'Facebook' }).click();
    const editorFlag = page.getByRole('tabpanel').getByRole('alert').filter({ hasText: 'Northwind Events needs reconnecting' });
    await editorFlag.getByRole('button', { name: 'Reconnect Northwind Events' }).click();
    await eventually(() => assert.ok(app.browserLog().some((url) => url.endsWith('/social/')), 'the page for connecting accounts opened'));

    // Dealt with on the service's page; back in the window the flag is gone.
    const [account] = (await suite.api.get('/social/connected-accounts/'))
      .flatMap((group) => group.accounts)
      .filter((a) => a.account_name === 'Northwind Events');
    const web = await suite.browser.newPage();
    await web.goto(`${suite.service.webOrigin}/social/`);
    await web.locator(`form:has(input[name=id][value="${account.id}"]) button`).click();
    await web.close();
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await editorFlag.waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
  });
});
