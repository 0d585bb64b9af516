// Accessibility: axe-core finds nothing serious or critical on the sign-in
// screen, the dashboard and the settings, and the brand menu works from the
// keyboard alone.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  DEMO_USER,
  MFA_USER,
  auditAccessibility,
  e2eSuite,
  fillCredentials,
  screenshot,
  signIn,
  ui,
} from './harness.mjs';

const suite = e2eSuite('a11y');
const { secrets, freshPage } = suite;

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');

describe('accessibility audit', () => {
  test('sign-in screen: both steps, with the error banner', async () => {
    const { page, problems } = await freshPage();
    await ui.loginScreen(page).waitFor();
    assert.equal(await page.getByRole('form', { name: 'Sign in' }).count(), 1, 'the sign-in is a form');
    await auditAccessibility(page, 'sign-in');

    await page.locator('input[name=email]').press('Enter');
    await ui.banner(page).waitFor();
    await auditAccessibility(page, 'sign-in with an error');

    await fillCredentials(page, MFA_USER, secrets.password);
    await page.locator('input[name=password]').press('Enter');
    await page.locator('input[name=code]').waitFor();
    await auditAccessibility(page, 'sign-in code step');
    await screenshot(page, 'a11y-sign-in-code');
    assert.deepEqual(problems, []);
  });

  test('dashboard, settings and the open brand menu', async () => {
    const { page, problems } = await freshPage();
    await signIn(page, DEMO_USER, secrets.password);

    await page.getByTestId('dashboard').locator('.counter').first().waitFor();
    await auditAccessibility(page, 'dashboard');
    await screenshot(page, 'a11y-dashboard');

    await ui.brandSwitcher(page).click();
    await page.getByRole('menu', { name: 'Brands' }).waitFor();
    await auditAccessibility(page, 'brand menu');
    await page.keyboard.press('Escape');

    await ui.navButton(page, 'Settings').click();
    await page.getByTestId('settings').getByRole('heading', { name: 'Credits' }).waitFor();
    await auditAccessibility(page, 'settings');
    await screenshot(page, 'a11y-settings');
    assert.deepEqual(problems, []);
  });
});

describe('keyboard', () => {
  test('the brand menu opens, moves, closes and switches from the keyboard', async () => {
    const { page, problems } = await freshPage();
    await signIn(page, DEMO_USER, secrets.password);
    const trigger = ui.brandSwitcher(page);
    const menu = page.getByRole('menu', { name: 'Brands' });
    const items = menu.getByRole('menuitemradio');

    await trigger.focus();
    await page.keyboard.press('ArrowDown');
    await menu.waitFor();
    const names = (await items.allTextContents()).map((text) => text.trim().slice(1).trim());
    assert.ok(names.length >= 2, 'the demo account manages at least two brands');
    assert.equal(await trigger.getAttribute('aria-expanded'), 'true');
    // The focus starts on the active brand, moves down, wraps round at both ends.
    assert.match(await focusedText(page), new RegExp(`${escape(names[0])}$`));
    await page.keyboard.press('ArrowDown');
    assert.match(await focusedText(page), new RegExp(`${escape(names[1])}$`));
    await page.keyboard.press('End');
    assert.match(await focusedText(page), new RegExp(`${escape(names.at(-1))}$`));
    await page.keyboard.press('ArrowDown');
    assert.match(await focusedText(page), new RegExp(`${escape(names[0])}$`));
    await page.keyboard.press('ArrowUp');
    assert.match(await focusedText(page), new RegExp(`${escape(names.at(-1))}$`));

    // Escape closes and hands the focus back to the button.
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await trigger.evaluate((element) => element === document.activeElement), true);

    // Enter on a brand switches to it.
    await page.keyboard.press('Enter');
    await menu.waitFor();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await menu.waitFor({ state: 'detached' });
    assert.match((await trigger.textContent()) ?? '', new RegExp(escape(names[1])));
    assert.deepEqual(problems, []);
  });
});
