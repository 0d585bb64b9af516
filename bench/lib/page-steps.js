// What the bench's page scripts share (visit-steps.js, calendar-steps.js).
// A bench script writes `const BENCH = {...}`, this file and then the steps
// into one file for the program's --bench-steps; these names are then in
// scope of the steps.

/**
 * Tells the bench script `step:<name>`: through the bench message handler in
 * the program's window; in a browser the script collects the names from
 * `window.__benchSteps`.
 */
function report(name) {
  const handler = window.webkit?.messageHandlers?.quorvelBench;
  if (handler) handler.postMessage(`step:${name}`);
  else (window.__benchSteps ??= []).push(name);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const $ = (selector) => document.querySelector(selector);
const $$ = (selector) => [...document.querySelectorAll(selector)];

/** Resolves with the first truthy value of `check`, polled every 50 ms. */
async function until(what, check, timeoutMs = 60_000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`no ${what} within ${timeoutMs} ms`);
    await sleep(50);
  }
}

/** The button whose accessible name (its label, or else its text) is `name`. */
const buttonNamed = (name, scope = document) =>
  [...scope.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent).trim() === name);

/** Types into an input the way the page's bindings notice. */
function type(input, value) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

/** Fills the sign-in form with BENCH's account and sends it; resolves once the sidebar is up. */
async function signIn() {
  type($('input[name="email"]'), BENCH.email);
  type($('input[name="password"]'), BENCH.password);
  buttonNamed('Sign in', $('form[aria-label="Sign in"]')).click();
  await until('the main layout', () => $('nav[aria-label="Pages"]'));
}

/** "March 2027", as the calendar titles a month. */
const monthTitle = (date) => new Intl.DateTimeFormat('en-GB', { month: 'long', year: 'numeric' }).format(date);
