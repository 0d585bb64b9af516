// Filling the local content service for the window benchmarks, through its
// HTTP interface as any client would.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const PLATFORMS = ['instagram', 'facebook', 'tiktok', 'youtube', 'linkedin', 'twitter'];

/** Signs in and keeps to the account's first brand, the one the program starts in. */
export async function brandSession(baseUrl, email, password) {
  const login = await fetch(`${baseUrl}/auth/login/`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  if (!login.ok) throw new Error(`sign-in: ${login.status} ${await login.text()}`);
  const headers = { Authorization: `Bearer ${(await login.json()).tokens.access}`, 'Content-Type': 'application/json' };
  const [brand] = await (await fetch(`${baseUrl}/brands/`, { headers })).json();
  headers['X-Brand-Id'] = String(brand.id);
  return async (method, path, body) => {
    const response = await fetch(`${baseUrl}${path}`, { method, headers, body: body && JSON.stringify(body) });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    return response.json();
  };
}

/** `count` posts in the month (0-based `month`), singles and batches over every day. */
export async function fillMonth(send, year, month, count) {
  const days = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  let made = 0;
  for (let n = 0; made < count; n++) {
    const platforms = PLATFORMS.slice(0, Math.min(1 + (n % 6), count - made));
    const due = new Date(Date.UTC(year, month, 1 + (n % days), 6 + (n % 14), (n * 7) % 60));
    const config = Object.fromEntries(
      platforms.map((p) => [p, { caption: `Benchmark post ${n} with a caption of some length`, hashtags: '#bench' }]),
    );
    await send('POST', '/scheduling/schedule-content/', { platforms: config, scheduled_at: due.toISOString() });
    made += platforms.length;
  }
}

/** `count` short clips uploaded into the library (the service makes their posters). */
export async function uploadVideos(send, dir, count) {
  const clip = join(dir, 'clip.mp4');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=640x360:rate=25:duration=1',
    '-pix_fmt', 'yuv420p', clip]);
  const bytes = readFileSync(clip);
  for (let i = 1; i <= count; i++) {
    const filename = `Bench clip ${i}.mp4`;
    const presigned = await send('POST', '/media/upload/presigned/', { filename, content_type: 'video/mp4' });
    const put = await fetch(presigned.upload_url, { method: 'PUT', headers: { 'Content-Type': presigned.content_type }, body: bytes });
    if (!put.ok) throw new Error(`PUT ${filename}: ${put.status} ${await put.text()}`);
    await send('POST', '/media/upload/finalize/', { uploads: [{ storage_path: presigned.storage_path, filename }] });
  }
}
