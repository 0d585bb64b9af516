// The composer sends nothing that a platform would refuse (an empty caption, X
// past 280 characters, YouTube without a title), leads the user to each
// problem, and keeps the user's work as a draft that outlives the program.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { DEMO_USER, auditAccessibility, e2eSuite, eventually, openPage, screenshot, signIn, startApp, ui } from './harness.mjs';

const suite = e2eSuite('composer-checks');

const toast = (page, text) => ui.toasts(page).filter({ hasText: text }).first();
const readyRow = (page, label) =>
  page.locator('section', { has: page.getByRole('heading', { name: 'Ready to post' }) }).getByRole('button', { name: new RegExp(`^${label}`) });
// The editor's send button: "Schedule Post", or what stands in the way.
const sendButton = (page) =>
  page.getByRole('tabpanel').getByRole('button', { name: /^(Schedule Post|Post Now|Fix \d+ problems|Add a |Shorten the |The video )/ });

/** Links an X account for the demo user on the service's own web page, as a user would. */
async function connectX() {
  const context = await suite.browser.newContext();
  const page = await context.newPage();
  await page.goto(`${suite.service.webOrigin}/social/`);
  await page.locator('select[name=platform]').selectOption('twitter');
  await page.getByRole('button', { name: 'Connect' }).click();
  await page.getByText('Demo X account').waitFor();
  await context.close();
}

async function pickFirstLibrary(page, type) {
  await page.getByRole('button', { name: /Select from Library/ }).click();
  const grid = page.getByRole('list', { name: 'Content library' });
  await grid.waitFor();
  await page.getByRole('button', { name: type, exact: true }).click();
  await grid.getByRole('listitem').first().getByRole('button').waitFor();
  await grid.getByRole('listitem').first().getByRole('button').click();
  await page.getByRole('heading', { name: 'Select Platforms' }).waitFor();
}

async function postsWith(marker, month) {
  const [brand] = await suite.api.get('/brands/');
  const { posts } = await suite.api.get(`/scheduling/posts/?month=${month}`, brand.id);
  return (posts ?? []).filter((post) => (post.caption ?? '').includes(marker) || (post.description ?? '').includes(marker));
}

// The drafts as the program would read them back: a program killed while it
// writes may leave its hidden temporary file, which is no draft.
const draftFiles = (home) => {
  const folder = join(home, '.quorvel-desktop', 'drafts');
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .filter((name) => /^\d+\.json$/.test(name))
    .map((name) => readFileSync(join(folder, name), 'utf8'));
};

describe('composer checks', () => {
  test('refuses an empty caption, a missing YouTube title and X past 280, leads to each, then schedules', async () => {
    await connectX();
    const { page, problems } = await suite.signedInPage();
    await ui.navButton(page, 'Create Post').click();
    await pickFirstLibrary(page, 'Video');
    for (const label of ['Instagram', 'Facebook', 'YouTube', 'X']) await readyRow(page, label).click();
    await page.getByRole('button', { name: 'Continue to Captions' }).click();

    const marker = `checks-${Date.now()}`;
    await page.getByRole('heading', { name: 'Instagram Settings' }).waitFor();
    await page.getByLabel('Caption', { exact: true }).fill(`Spring in the roastery ${marker}`);
    await page.getByLabel('Hashtags', { exact: true }).fill('coffee, spring');
    const month = (await page.getByLabel('Schedule date').inputValue()).slice(0, 7);

    // Facebook, YouTube's title and caption, X: four problems; the button leads to the first.
    await eventually(async () => assert.equal((await sendButton(page).textContent()).trim(), 'Fix 4 problems'));
    await sendButton(page).click();
    await page.getByRole('heading', { name: 'Facebook Settings' }).waitFor();
    await toast(page, 'Add a caption for Facebook').waitFor();
    await page.getByTestId('composer').getByText('Add a caption for Facebook').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'TEXTAREA', 'the caption box has the focus');
    await screenshot(page, 'composer-checks-1-empty-caption');
    await auditAccessibility(page, 'composer refusal');
    await page.getByRole('button', { name: "Use Instagram's caption" }).click();
    assert.equal(await page.getByLabel('Message', { exact: true }).inputValue(), `Spring in the roastery ${marker}`);
    assert.equal(await page.getByLabel('Hashtags', { exact: true }).inputValue(), 'coffee, spring');

    await eventually(async () => assert.equal((await sendButton(page).textContent()).trim(), 'Fix 3 problems'));
    await sendButton(page).click();
    await page.getByRole('heading', { name: 'YouTube Settings' }).waitFor();
    await page.getByTestId('composer').getByText('Add a title for YouTube').waitFor();
    await screenshot(page, 'composer-checks-2-youtube-title');
    await page.getByPlaceholder('Video title (max 100 chars)').fill('Spring in the roastery');
    await page.getByRole('button', { name: "Use Instagram's caption" }).click();

    await eventually(async () => assert.equal((await sendButton(page).textContent()).trim(), 'Add a caption for X'));
    await page.getByRole('tab', { name: 'X' }).click();
    await page.getByLabel('Caption', { exact: true }).fill(`${'x'.repeat(290)} ${marker}`);
    const over = 290 + 1 + marker.length - 280;
    await page.getByText(`${over} over`).waitFor();
    await eventually(async () => assert.equal((await sendButton(page).textContent()).trim(), `Shorten the X post by ${over} characters`));
    await sendButton(page).click();
    await toast(page, `Shorten the X post by ${over} characters`).waitFor();
    await screenshot(page, 'composer-checks-3-x-over-280');
    assert.deepEqual(await postsWith(marker, month), [], 'nothing was sent while problems stood');

    await page.getByLabel('Caption', { exact: true }).fill(`Short for X ${marker}`);
    await eventually(async () => assert.equal((await sendButton(page).textContent()).trim(), 'Schedule Post'));
    await sendButton(page).click();
    await toast(page, 'Post scheduled successfully').waitFor();
    await page.getByTestId('calendar').waitFor();
    const sent = await postsWith(marker, month);
    assert.deepEqual(sent.map((post) => post.platform).sort(), ['facebook', 'instagram', 'twitter', 'youtube']);
    assert.ok(sent.every((post) => post.status === 'scheduled'));
    assert.equal(sent.find((post) => post.platform === 'youtube').title, 'Spring in the roastery');
    assert.deepEqual(problems, []);
  });

  test('a draft outlives a killed program: offered back, continued, and gone once scheduled; Discard empties it', async () => {
    const first = await suite.signedInPage();
    const home = first.app.home;
    await ui.navButton(first.page, 'Create Post').click();
    await pickFirstLibrary(first.page, 'Image');
    await readyRow(first.page, 'Instagram').click();
    await first.page.getByRole('button', { name: 'Continue to Captions' }).click();
    const marker = `draft-${Date.now()}`;
    await first.page.getByLabel('Caption', { exact: true }).fill(`Kept through a crash ${marker}`);
    await eventually(() => assert.ok(draftFiles(home).some((text) => text.includes(marker)), 'the draft reached the disk'));
    await first.app.kill();

    // The same home: the session and the draft are still there.
    const app = await startApp(suite.workspace, suite.service, { home });
    const { page, problems, close } = await openPage(suite.browser, app);
    try {
      await Promise.race([ui.mainLayout(page).waitFor(), ui.loginScreen(page).waitFor()]);
      if (!(await ui.mainLayout(page).isVisible())) await signIn(page, DEMO_USER, suite.secrets.password);
      await ui.navButton(page, 'Create Post').click();
      const offer = page.getByRole('region', { name: 'Continue your draft?' });
      await offer.getByText('Instagram', { exact: true }).waitFor();
      await offer.getByText(`“Kept through a crash ${marker}”`).waitFor();
      await screenshot(page, 'composer-checks-4-draft-offer');
      await auditAccessibility(page, 'draft offer');
      await offer.getByRole('button', { name: 'Continue' }).click();
      await page.getByRole('heading', { name: 'Instagram Settings' }).waitFor();
      assert.equal(await page.getByLabel('Caption', { exact: true }).inputValue(), `Kept through a crash ${marker}`);
      const month = (await page.getByLabel('Schedule date').inputValue()).slice(0, 7);
      await sendButton(page).click();
      await toast(page, 'Post scheduled successfully').waitFor();
      assert.equal((await postsWith(marker, month)).length, 1);
      await eventually(() => assert.ok(!draftFiles(home).some((text) => text.includes(marker)), 'the draft is gone'));

      // A new draft, left and discarded: the composer starts empty and the file goes.
      await ui.navButton(page, 'Create Post').click();
      await page.getByRole('heading', { name: 'How do you want to add content?' }).waitFor();
      await page.getByRole('button', { name: /Select from Library/ }).click();
      await page.getByRole('list', { name: 'Content library' }).getByRole('listitem').first().getByRole('button').click();
      await page.getByPlaceholder('Post title').fill(`To be discarded ${marker}`);
      await eventually(() => assert.ok(draftFiles(home).some((text) => text.includes('To be discarded'))));
      await ui.navButton(page, 'Dashboard').click();
      await ui.navButton(page, 'Create Post').click();
      await page.getByRole('region', { name: 'Continue your draft?' }).getByRole('button', { name: 'Discard' }).click();
      await page.getByRole('heading', { name: 'How do you want to add content?' }).waitFor();
      await eventually(() => assert.ok(!draftFiles(home).some((text) => text.includes('To be discarded'))));
      assert.deepEqual(problems, []);
    } finally {
      await close();
      await app.stop();
    }
  });
});
