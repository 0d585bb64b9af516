import { describe, expect, it } from 'vitest';
import type { APIResult, MediaAsset } from '../types';
import { barPercent, runOver, uploadInto, UploadRun, type UploadItem } from './uploads';

/** A run whose uploads answer from `answers` by path, with what the view would see. */
function harness(answers: Record<string, APIResult<unknown> | Error>) {
  const seen = { calls: [] as string[], toasts: [] as string[], finished: [] as number[], items: [] as readonly UploadItem[] };
  let release: (() => void) | null = null;
  const run = new UploadRun({
    async upload(path) {
      seen.calls.push(path);
      if (path === 'slow') await new Promise<void>((resolve) => (release = resolve));
      const answer = answers[path] ?? { success: true };
      if (answer instanceof Error) throw answer;
      return answer;
    },
    failed: (message) => seen.toasts.push(message),
    finished: (n) => void seen.finished.push(n),
    changed: (items) => (seen.items = items),
  });
  return { run, seen, release: () => release?.() };
}

const file = (path: string) => ({ name: `${path}.png`, path });

describe('upload run', () => {
  it('uploads in order, reports each failure by name and counts the rest', async () => {
    const { run, seen } = harness({ b: { success: false, error: 'failed to upload file: upload returned status 500' } });
    await run.add([file('a'), file('b'), file('c')]);
    expect(seen.calls).toEqual(['a', 'b', 'c']);
    expect(seen.toasts).toEqual(['Failed to upload b.png: failed to upload file: upload returned status 500']);
    expect(seen.finished).toEqual([2]);
    expect(seen.items.map((item) => item.state)).toEqual(['done', 'failed', 'done']);
    expect(run.running).toBe(false);
  });

  it('names the file and says why as people speak, the failed call\'s own text kept for the details', async () => {
    const stored: string[] = [];
    const run = new UploadRun({
      upload: async () => ({ success: false, error: "failed to upload file: upload request failed: Couldn't resolve host name" }),
      failed: (message, error) => void stored.push(message, error ?? ''),
      finished: () => {},
      changed: () => {},
    });
    await run.add([file('a')]);
    expect(stored).toEqual([
      "Failed to upload a.png: Couldn't send the file to storage. Check your connection and try again.",
      "failed to upload file: upload request failed: Couldn't resolve host name",
    ]);
  });

  it('stops with "Upload failed" when a call throws', async () => {
    const { run, seen } = harness({ b: new Error('bridge gone') });
    await run.add([file('a'), file('b'), file('c')]);
    expect(seen.calls).toEqual(['a', 'b']);
    expect(seen.toasts).toEqual(['Upload failed']);
    expect(seen.finished).toEqual([1]);
    expect(runOver(seen.items)).toBe(true);
  });

  it('adds files handed in during a run to its queue and ends once', async () => {
    const { run, seen, release } = harness({});
    const first = run.add([file('slow')]);
    const second = run.add([file('late')]);
    expect(second).toBe(first);
    expect(seen.items.map((item) => item.path)).toEqual(['slow', 'late']);
    release();
    await first;
    expect(seen.calls).toEqual(['slow', 'late']);
    expect(seen.finished).toEqual([2]);
    // The next run starts with a list of its own.
    await run.add([file('next')]);
    expect(seen.items.map((item) => item.path)).toEqual(['next']);
  });

  it('starts a new run for files handed in while the last one reloads the view', async () => {
    const calls: string[] = [];
    let reload: () => void = () => {};
    const run = new UploadRun({
      upload: async (path) => (calls.push(path), { success: true }),
      failed: () => {},
      finished: () => new Promise<void>((resolve) => (reload = resolve)),
      changed: () => {},
    });
    const first = run.add([file('a')]);
    await new Promise((resolve) => setTimeout(resolve));
    expect(run.running).toBe(false);
    const second = run.add([file('b')]);
    expect(second).not.toBe(first);
    expect(calls).toEqual(['a', 'b']);
    reload();
  });

  it('moves the bar by the bytes sent, by step while no byte count has come', async () => {
    const { run, seen, release } = harness({});
    const going = run.add([{ name: 'big.mp4', path: 'slow', size: 1000 }, { name: 'clip.mp4', path: 'dropped' }]);
    run.progress({ file: 'big.mp4', progress: 30 });
    expect(barPercent(seen.items[0])).toBe(0);
    run.bytes({ file: 'big.mp4', path: 'slow', sent: 250, total: 1000 });
    expect(barPercent(seen.items[0])).toBe(25);
    // Another file's events (same name elsewhere, or not this run's) leave it alone.
    run.bytes({ file: 'big.mp4', path: 'elsewhere', sent: 900, total: 1000 });
    run.progress({ file: 'other.mp4', progress: 70 });
    expect(seen.items[0]).toMatchObject({ sent: 250, step: 30 });
    release();
    await going;
    expect(seen.items.map(barPercent)).toEqual([100, 100]);

    // A dropped file has no size until the program counts its bytes.
    const stepOnly: UploadItem = { key: 0, name: 'x', path: 'x', folder: 0, state: 'uploading', step: 70, sent: 0, total: 0 };
    expect(barPercent(stepOnly)).toBe(70);
  });

  it('hands each file its folder as it was when the file was queued', async () => {
    const asked: Array<[string, number]> = [];
    const run = new UploadRun({
      upload: async (path, folder) => (asked.push([path, folder]), { success: true }),
      failed: () => {},
      finished: () => {},
      changed: () => {},
    });
    await run.add([{ name: 'a.png', path: 'a', folder: 7 }, { name: 'b.png', path: 'b' }]);
    expect(asked).toEqual([
      ['a', 7],
      ['b', 0],
    ]);
  });
});

describe('uploading into a folder', () => {
  const asset = { id: 41, name: 'a.png' } as MediaAsset;
  /** The program's two calls, answering from the table's case; what was sent is kept. */
  function calls(upload: APIResult<MediaAsset>, move: APIResult<number> | Error) {
    const sent: string[] = [];
    return {
      sent,
      UploadLocalFile: async (path: string) => (sent.push(`upload ${path}`), upload),
      MoveAssetsToFolder: async (folder: number, ids: number[]) => {
        sent.push(`move ${ids.join(',')} to ${folder}`);
        if (move instanceof Error) throw move;
        return move;
      },
    };
  }

  it.each([
    // folder, upload answer, move answer, calls sent, moveError
    [7, { success: true, data: asset }, { success: true, data: 1 }, ['upload a', 'move 41 to 7'], undefined],
    [0, { success: true, data: asset }, { success: true, data: 1 }, ['upload a'], undefined],
    [-1, { success: true, data: asset }, { success: true, data: 1 }, ['upload a'], undefined],
    [7, { success: false, error: 'failed to get upload URL: quota' }, { success: true }, ['upload a'], undefined],
    // The service named no asset: there is nothing to move.
    [7, { success: true }, { success: true }, ['upload a'], undefined],
    [7, { success: true, data: asset }, { success: false, error: 'Folder not found' }, ['upload a', 'move 41 to 7'], 'Folder not found'],
    [7, { success: true, data: asset }, new Error('bridge gone'), ['upload a', 'move 41 to 7'], 'bridge gone'],
  ] as const)('into %i: %j then %j', async (folder, upload, move, sent, moveError) => {
    const program = calls(upload as APIResult<MediaAsset>, move as APIResult<number> | Error);
    const placed = await uploadInto(program, 'a', folder);
    expect(program.sent).toEqual(sent);
    // The upload's own answer either way: a failed move loses no file.
    expect(placed.result).toBe(upload);
    expect(placed.moveError).toBe(moveError);
  });
});
