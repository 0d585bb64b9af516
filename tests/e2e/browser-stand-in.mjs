#!/usr/bin/env node
// Stands in for the system browser during the end-to-end tests (xdg-open runs
// $BROWSER with the URL). It records every URL it is given, one a line, in
// $QUORVEL_E2E_BROWSER_LOG. For the service's Google start page it acts like
// a user who agrees, but only while the file named by
// $QUORVEL_E2E_BROWSER_FOLLOW exists: it loads the page, fills in the
// account that file names ({"email", "password"}), takes the page's
// "Continue" link or form with the page's cookie and follows the redirects
// back to the program's loopback callback.
import { appendFileSync, existsSync, readFileSync } from 'node:fs';

async function agree(startUrl, account) {
  const start = await fetch(startUrl, { redirect: 'follow' });
  const html = await start.text();
  const next = continueTarget(html, start.url, account);
  if (!next) throw new Error(`no "Continue" on ${start.url}`);
  // The form is only taken with the form session the page started.
  const cookie = start.headers.get('set-cookie')?.split(';')[0];
  const headers = { ...next.headers, ...(cookie ? { Cookie: cookie } : {}) };
  const done = await fetch(next.url, { method: next.method, body: next.body, redirect: 'follow', headers });
  await done.text();
  if (log) appendFileSync(log, `stand-in reached ${new URL(done.url).origin}${new URL(done.url).pathname} (${done.status})\n`);
}

function unescape(text) {
  return text.replace(/&amp;/g, '&').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>');
}

/** The link or form behind the page's "Continue", with the account's fields filled in. */
function continueTarget(html, base, account) {
  for (const match of html.matchAll(/<a\b[^>]*\bhref\s*=\s*["']([^"']+)["'][^>]*>([\s\S]*?)<\/a>/gi)) {
    if (/continue/i.test(match[2])) return { url: new URL(unescape(match[1]), base).href, method: 'GET' };
  }
  for (const match of html.matchAll(/<form\b([^>]*)>([\s\S]*?)<\/form>/gi)) {
    if (!/continue/i.test(match[2])) continue;
    const attr = (name) => match[1].match(new RegExp(`\\b${name}\\s*=\\s*["']([^"']*)["']`, 'i'))?.[1];
    const fields = new URLSearchParams();
    for (const input of match[2].matchAll(/<(?:input|button)\b[^>]*>/gi)) {
      const name = input[0].match(/\bname\s*=\s*["']([^"']*)["']/i)?.[1];
      const value = input[0].match(/\bvalue\s*=\s*["']([^"']*)["']/i)?.[1] ?? '';
      if (name) fields.append(unescape(name), unescape(value));
    }
    for (const key of ['email', 'password']) if (account?.[key] !== undefined && fields.has(key)) fields.set(key, account[key]);
    const action = new URL(unescape(attr('action') ?? ''), base);
    if ((attr('method') ?? 'get').toLowerCase() === 'post') {
      return {
        url: action.href,
        method: 'POST',
        body: fields.toString(),
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      };
    }
    for (const [key, value] of fields) action.searchParams.append(key, value);
    return { url: action.href, method: 'GET' };
  }
  return null;
}

const url = process.argv[2] ?? '';
const log = process.env.QUORVEL_E2E_BROWSER_LOG;
if (log) appendFileSync(log, `${url}\n`);

const follow = process.env.QUORVEL_E2E_BROWSER_FOLLOW;
if (url.includes('/auth/desktop/google/start/') && follow && existsSync(follow)) {
  try {
    const text = readFileSync(follow, 'utf8');
    await agree(url, text ? JSON.parse(text) : {});
  } catch (err) {
    if (log) appendFileSync(log, `stand-in failed: ${err.message}\n`);
    process.exitCode = 1;
  }
}
