// One upload run: files go up one after another, each failure gets its own
// message and the rest still upload. Files handed in while a run is going
// (a second drop) join its queue, so uploads never overlap and the run ends
// once with the count of everything that went up.

import { describeError, errorText } from '../errors';
import type { APIResult, MediaAsset, UploadBytes, UploadProgress } from '../types';

export interface UploadFile {
  name: string;
  path: string;
  /** Bytes on disk when known (picked files); dropped files arrive without it. */
  size?: number;
  /** The folder the file goes into once uploaded (a folder's id); none or 0 leaves it unfiled. */
  folder?: number;
}

export type UploadState = 'waiting' | 'uploading' | 'done' | 'failed';

export interface UploadItem {
  key: number;
  name: string;
  path: string;
  folder: number;
  state: UploadState;
  /** The program's step figure: 30 read, 70 sent, 100 filed. */
  step: number;
  /** Bytes sent into storage so far, of `total` (0 while unknown). */
  sent: number;
  total: number;
  error?: string;
}

export interface UploadRunHooks {
  /** Uploads one file and files it into `folder` when that is a folder's id. */
  upload(path: string, folder: number, name: string): Promise<APIResult<unknown>>;
  /** An error toast; `error` is the failed call's own text, for its details. */
  failed(message: string, error?: string): void;
  /** The run is over; `uploaded` files went up (the view reloads when any did). */
  finished(uploaded: number): void | Promise<void>;
  /** The list of the run's files changed. */
  changed(items: readonly UploadItem[]): void;
}

let nextKey = 1;

/** Width of an item's bar in percent: by bytes when the program counts them, else by step. */
export function barPercent(item: UploadItem): number {
  if (item.state === 'done') return 100;
  if (item.total > 0) return Math.min(100, (item.sent / item.total) * 100);
  return item.step;
}

/** Whether every file of the run has its answer. */
export const runOver = (items: readonly UploadItem[]) =>
  items.every((item) => item.state === 'done' || item.state === 'failed');

export class UploadRun {
  #items: UploadItem[] = [];
  #queue: UploadItem[] = [];
  #busy = false;
  #current: Promise<void> = Promise.resolve();

  constructor(private readonly hooks: UploadRunHooks) {}

  get items(): readonly UploadItem[] {
    return this.#items;
  }

  /** True from the first file queued until the last one has its answer. */
  get running(): boolean {
    return this.#busy;
  }

  /** Queues files; starts a run unless one is going. Resolves when the run ends. */
  add(files: readonly UploadFile[]): Promise<void> {
    if (files.length === 0) return this.#current;
    const fresh = files.map<UploadItem>((file) => ({
      key: nextKey++,
      name: file.name,
      path: file.path,
      folder: file.folder ?? 0,
      state: 'waiting',
      step: 0,
      sent: 0,
      total: file.size ?? 0,
    }));
    // A new run starts with a clean list; a running one grows.
    this.#items = this.#busy ? [...this.#items, ...fresh] : fresh;
    this.#queue.push(...fresh);
    if (!this.#busy) {
      this.#busy = true;
      this.#current = this.#run();
    }
    this.#publish();
    return this.#current;
  }

  /** Applies an "upload:progress" event (steps) to the file being uploaded. */
  progress(event: UploadProgress): void {
    const item = this.#items.find((entry) => entry.state === 'uploading' && entry.name === event.file);
    if (item) this.#update(item, { step: Math.max(item.step, event.progress) });
  }

  /** Applies an "upload:bytes" event (bytes sent so far) to the file being uploaded. */
  bytes(event: UploadBytes): void {
    const item = this.#items.find((entry) => entry.state === 'uploading' && entry.path === event.path);
    if (item && event.total > 0) this.#update(item, { sent: event.sent, total: event.total });
  }

  /** Forgets a finished run's list (the panel's close button). */
  clear(): void {
    if (this.#busy) return;
    this.#items = [];
    this.#publish();
  }

  async #run(): Promise<void> {
    let uploaded = 0;
    try {
      for (let item = this.#queue.shift(); item; item = this.#queue.shift()) {
        this.#update(item, { state: 'uploading' });
        const result = await this.hooks.upload(item.path, item.folder, item.name);
        if (result.success) {
          uploaded++;
          this.#update(item, { state: 'done', step: 100 });
        } else {
          const reason = describeError(result.error ?? '', 'The service gave no reason.').message;
          this.#update(item, { state: 'failed', error: reason });
          this.hooks.failed(`Failed to upload ${item.name}: ${reason}`, result.error ?? '');
        }
      }
    } catch {
      for (const item of this.#items) {
        if (item.state === 'uploading' || item.state === 'waiting') item.state = 'failed';
      }
      this.#queue = [];
      this.hooks.failed('Upload failed');
    }
    // Over before the hook: files handed in while it reloads start a run of their own.
    this.#busy = false;
    this.#publish();
    await this.hooks.finished(uploaded);
  }

  #update(item: UploadItem, change: Partial<UploadItem>): void {
    Object.assign(item, change);
    this.#publish();
  }

  #publish(): void {
    this.hooks.changed(this.#items.map((item) => ({ ...item })));
  }
}

/** What uploading into a folder needs of the program: the upload and the move, nothing else. */
export interface PlacingCalls {
  UploadLocalFile(path: string): Promise<APIResult<MediaAsset>>;
  MoveAssetsToFolder(folderId: number, assetIds: number[]): Promise<APIResult<number>>;
}

export interface Placed {
  result: APIResult<MediaAsset>;
  /** Why the uploaded file stayed unfiled instead of going into the folder. */
  moveError?: string;
}

/**
 * Uploads a file and, when `folder` is a folder's id, moves the new asset
 * into it: the service files every upload unfiled. A failed move keeps the
 * upload (the file is in the library, only not in the folder) and says why.
 */
export async function uploadInto(calls: PlacingCalls, path: string, folder: number): Promise<Placed> {
  const result = await calls.UploadLocalFile(path);
  const id = result.data?.id;
  if (!result.success || folder <= 0 || !id) return { result };
  try {
    const moved = await calls.MoveAssetsToFolder(folder, [id]);
    return moved.success ? { result } : { result, moveError: moved.error || 'The service gave no reason.' };
  } catch (err) {
    return { result, moveError: errorText(err) };
  }
}
