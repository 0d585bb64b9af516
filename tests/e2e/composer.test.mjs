// The post composer against the real program and service: content from the
// library or this computer, platforms, generated and edited texts, and the
// post landing in the calendar or on the dashboard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import {
  TIME_ZONE,
  auditAccessibility,
  e2eSuite,
  eventually,
  screenshot,
  ui,
} from './harness.mjs';

const suite = e2eSuite('composer');

async function openComposer() {
  const tab = await suite.signedInPage();
  const { page } = tab;
  await ui.navButton(page, 'Create Post').click();
  await page.getByRole('heading', { name: 'How do you want to add content?' }).waitFor();
  return tab;
}

const toast = (page, text) => ui.toasts(page).filter({ hasText: text }).first();

/** Local calendar date in the page's time zone as YYYY-MM-DD, `days` from today. */
function localDate(days) {
  const parts = new Intl.DateTimeFormat('en-CA', { timeZone: TIME_ZONE, year: 'numeric', month: '2-digit', day: '2-digit' })
    .format(new Date(Date.now() + days * 86_400_000));
  return parts;
}

/** The UTC instant of a local wall time in the page's time zone. */
function zonedInstant(date, time) {
  const guess = new Date(`${date}T${time}:00Z`);
  const shown = new Intl.DateTimeFormat('en-GB', {
    timeZone: TIME_ZONE,
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  }).format(guess);
  const [h, m] = shown.split(':').map(Number);
  const [wantH, wantM] = time.split(':').map(Number);
  return new Date(guess.getTime() - ((h - wantH) * 60 + (m - wantM)) * 60_000);
}

async function pickFirstLibraryImage(page) {
  await page.getByRole('button', { name: /Select from Library/ }).click();
  const grid = page.getByRole('list', { name: 'Content library' });
  await grid.waitFor();
  await page.getByRole('button', { name: 'Image', exact: true }).click();
  await grid.getByRole('listitem').first().getByRole('button').waitFor();
  const name = (await grid.getByRole('listitem').first().locator('.name').textContent()).trim();
  await grid.getByRole('listitem').first().getByRole('button').click();
  await page.getByRole('heading', { name: 'Select Platforms' }).waitFor();
  return name;
}

const readyRow = (page, label) =>
  page.locator('section', { has: page.getByRole('heading', { name: 'Ready to post' }) }).getByRole('button', { name: new RegExp(`^${label}`) });

describe('composer', () => {
  test('library image to two platforms, generated and edited captions, the batch in the calendar at 10:00', async () => {
    const { page, problems } = await openComposer();
    await screenshot(page, 'composer-1-start');

    await page.getByRole('button', { name: /Select from Library/ }).click();
    const library = await suite.api.get('/media/library/?page_size=100', (await suite.api.get('/brands/'))[0].id);
    const total = library.count;
    await page.getByRole('list', { name: 'Content library' }).waitFor();
    if (total > 12) await page.getByText(`Showing 1-12 of ${total}`).waitFor();
    await screenshot(page, 'composer-2-library');
    await auditAccessibility(page, 'composer library picker');
    await page.getByRole('button', { name: 'Back to content choice' }).click();

    const mediaName = await pickFirstLibraryImage(page);
    assert.ok(mediaName);
    await page.getByPlaceholder('Post title').fill('Spring launch');
    await page.getByText('13 / 200').waitFor();
    // An image cannot go to YouTube.
    await page.getByText('YouTube requires video content').waitFor();
    await readyRow(page, 'Instagram').click();
    await readyRow(page, 'Facebook').click();
    await screenshot(page, 'composer-3-platforms');
    await auditAccessibility(page, 'composer step 2');
    await page.getByRole('button', { name: 'Continue to Captions' }).click();

    await page.getByRole('tab', { name: 'Instagram' }).waitFor();
    await page.getByRole('textbox', { name: 'AI for all platforms: prompt' }).fill('our new spring menu');
    await page.getByRole('button', { name: 'Generate All' }).click();
    await toast(page, 'Captions generated for all platforms').waitFor();
    const instagramCaption = await page.getByLabel('Caption', { exact: true }).inputValue();
    assert.ok(instagramCaption.length > 0, 'Instagram got a caption');
    assert.ok((await page.getByLabel('Hashtags', { exact: true }).inputValue()).length > 0, 'and hashtags');

    await page.getByRole('tab', { name: 'Facebook' }).click();
    const message = page.getByLabel('Message', { exact: true });
    await message.fill('Edited for Facebook: spring is here #spring');
    // The preview follows the typing, hashtags drawn as tags.
    const preview = page.getByRole('figure', { name: 'Facebook preview' });
    await preview.getByText('Edited for Facebook: spring is here').waitFor();
    await preview.locator('.tag', { hasText: '#spring' }).first().waitFor();

    const tomorrow = localDate(1);
    await page.getByLabel('Date', { exact: true }).fill(tomorrow);
    await page.getByLabel('Time', { exact: true }).fill('10:00');
    assert.equal(await page.getByLabel('Schedule date').inputValue(), tomorrow, 'the top bar shows the same date');
    await screenshot(page, 'composer-4-captions');
    await auditAccessibility(page, 'composer step 3');

    await page.getByRole('button', { name: 'Schedule Post' }).click();
    await toast(page, 'Post scheduled successfully').waitFor();
    await page.getByTestId('calendar').waitFor();

    // What the service stored: one batch of two, at 10:00 local time.
    const [brand] = await suite.api.get('/brands/');
    const posts = await suite.api.get(`/scheduling/posts/?month=${tomorrow.slice(0, 7)}`, brand.id);
    const instant = zonedInstant(tomorrow, '10:00').getTime();
    const ours = posts.posts.filter((post) => new Date(post.scheduled_at).getTime() === instant && post.batch_id);
    const batch = ours.filter((post) => post.batch_id === ours.find((p) => p.platform === 'facebook')?.batch_id);
    assert.deepEqual(batch.map((post) => post.platform).sort(), ['facebook', 'instagram']);
    assert.equal(batch.find((post) => post.platform === 'facebook').caption, 'Edited for Facebook: spring is here #spring');

    // And the calendar shows it on that day.
    const [year, month, day] = tomorrow.split('-').map(Number);
    if (localDate(0).slice(0, 7) !== tomorrow.slice(0, 7)) await page.getByRole('button', { name: 'Next month' }).click();
    const dayName = new Intl.DateTimeFormat('en-GB', { weekday: 'long', day: 'numeric', month: 'long', timeZone: 'UTC' }).format(
      new Date(Date.UTC(year, month - 1, day)),
    );
    // The day's post rows cover most of its cell and open a post of their
    // own, so the day is opened through its button itself.
    await page.getByRole('button', { name: new RegExp(`^${dayName}`) }).dispatchEvent('click');
    const batchBox = page.locator(`[data-batch-id="${batch[0].batch_id}"]`);
    await batchBox.waitFor();
    await batchBox.getByText('10:00').waitFor();
    await screenshot(page, 'composer-5-calendar');
    assert.deepEqual(problems, []);
  });

  test('posting now to one platform shows the post as published on the dashboard', async () => {
    const { page, problems } = await openComposer();
    await pickFirstLibraryImage(page);
    await readyRow(page, 'LinkedIn').click();
    await page.getByRole('button', { name: 'Continue to Captions' }).click();
    // A single platform gets no shared panel.
    await page.getByRole('heading', { name: 'LinkedIn Settings' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Generate All' }).count(), 0);

    const caption = `Live from the composer ${Date.now()}`;
    await page.getByLabel('Post Content', { exact: true }).fill(caption);
    await page.getByLabel('Post now').check();
    await page.getByRole('button', { name: 'Post Now' }).click();
    await toast(page, 'Post scheduled successfully').waitFor();
    await page.getByTestId('calendar').waitFor();

    await eventually(async () => {
      await ui.navButton(page, 'Calendar').click();
      await ui.navButton(page, 'Dashboard').click();
      const card = page.locator('section', { has: page.getByRole('heading', { name: 'Recently Published' }) });
      await card.getByText(caption).waitFor({ timeout: 1000 });
    }, 20_000);
    await screenshot(page, 'composer-6-dashboard');
    assert.deepEqual(problems, []);
  });

  test('a local video over a platform limit is compressed with progress, uploaded, then scheduled', async () => {
    const folder = suite.workspace.dir('videos');
    const clip = join(folder, 'wide-clip.mp4');
    // 1280 wide breaks Instagram's 1080; long enough that the compression takes a few seconds.
    execFileSync('ffmpeg', [
      '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30:duration=8',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', clip,
    ]);

    const { page, problems } = await openComposer();
    await page.getByRole('button', { name: /Upload from Computer/ }).click();
    await page.getByRole('button', { name: /Click to browse files/ }).click();
    const picker = page.getByTestId('file-picker');
    // The home folder loads first; a folder typed before it arrives would be overwritten.
    await picker.locator('.list[aria-busy="false"]').waitFor();
    await picker.getByLabel('Go to folder').fill(folder);
    await picker.getByRole('button', { name: 'Go', exact: true }).click();
    await picker.getByText('wide-clip.mp4').click();
    await page.getByRole('button', { name: 'Choose', exact: true }).click();

    await toast(page, 'Video selected - will optimize before uploading').waitFor();
    const details = page.getByRole('region', { name: 'Video Details' });
    await details.getByText('1280x720').waitFor();
    await details.getByText('h264').waitFor();
    await readyRow(page, 'Instagram').click();
    await screenshot(page, 'composer-7-video');
    await page.getByRole('button', { name: 'Continue to Captions' }).click();

    // Too early: the video is not uploaded yet.
    await page.getByLabel('Caption', { exact: true }).fill('A wide clip, made to fit');
    await page.getByRole('button', { name: 'Schedule Post' }).click();
    await toast(page, 'Video is still being processed. Please wait for compression to finish.').waitFor();

    // Back on step 2 the warning and the progress bar show.
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    await details.getByText('Video exceeds limits for some platforms').waitFor();
    await details.getByText('Resolution too high').waitFor();
    const bar = details.getByRole('progressbar', { name: 'Compression' });
    await bar.waitFor();
    await eventually(async () => assert.ok(Number(await bar.getAttribute('aria-valuenow')) > 0, 'progress moves'), 30_000);
    await screenshot(page, 'composer-8-compressing');
    await auditAccessibility(page, 'composer video details');

    await toast(page, 'Video uploaded').waitFor({ timeout: 120_000 });
    await details.getByText('Video exceeds limits for some platforms').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Continue to Captions' }).click();
    await page.getByRole('button', { name: 'Schedule Post' }).click();
    await toast(page, 'Post scheduled successfully').waitFor();
    await page.getByTestId('calendar').waitFor();
    await screenshot(page, 'composer-9-video-scheduled');
    assert.deepEqual(problems, []);
  });

  test('scheduling names what is missing, one check at a time, in order', async () => {
    const { page, problems } = await openComposer();
    await pickFirstLibraryImage(page);
    await readyRow(page, 'Instagram').click();
    await page.getByRole('button', { name: 'Continue to Captions' }).click();
    await page.getByLabel('Date', { exact: true }).fill('');

    // The chosen platform's own problem comes first, and the button names it.
    await page.getByRole('button', { name: 'Add a caption for Instagram' }).click();
    await toast(page, 'Add a caption for Instagram').waitFor();
    assert.equal(await toast(page, 'Please select a date and time').count(), 0, 'only the first failing check speaks');

    await page.getByLabel('Caption', { exact: true }).fill('Ready apart from the date');
    await page.getByRole('button', { name: 'Schedule Post' }).click();
    await toast(page, 'Please select a date and time').waitFor();
    await screenshot(page, 'composer-10-checks');

    // Posting now needs no date.
    await page.getByLabel('Post now').check();
    await page.getByRole('button', { name: 'Post Now' }).click();
    await toast(page, 'Post scheduled successfully').waitFor();
    assert.deepEqual(problems, []);
  });
});
