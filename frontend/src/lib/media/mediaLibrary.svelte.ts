// The media library's state and the work behind its buttons: the active
// brand's assets page by page, narrowed by folder and type and searched on
// screen; the selection, moving and deleting; the folders; and the uploads of
// files from this computer. The view lays it out and hands it its events.

import { api, events } from '../api';
import { attempt } from '../attempt';
import { confirmAction } from '../confirm';
import { connection } from '../connection.svelte';
import { describeError } from '../errors';
import { pickMediaFiles } from '../files/pickMediaFiles';
import { Latest } from '../latest';
import { showError, showSuccess, showToast } from '../stores/toasts';
import type { APIResult, FilesDropped, MediaAsset, MediaFolder, PaginatedResponse } from '../types';
import { deleteQuestion, deleteReport, type DeleteFailure } from './deletion';
import {
  ALL_FILES,
  countOf,
  folderTitle,
  pageCount,
  searchAssets,
  toggleAll,
  toggleOne,
  wholePageSelected,
} from './library';
import { UploadRun, type UploadFile, type UploadItem } from './uploads';

const FULL_LOAD_FAILED = 'Failed to load media library';
const PAGE_LOAD_FAILED = 'Failed to load assets';

/** A listing that failed: why, the words for it, and the load to try again. */
export interface ListingFailure {
  error: unknown;
  fallback: string;
  retry: () => void;
}

const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

export class MediaLibrary {
  assets = $state<MediaAsset[]>([]);
  folders = $state<MediaFolder[]>([]);
  currentFolder = $state(ALL_FILES);
  typeFilter = $state('');
  search = $state('');
  page = $state(1);
  total = $state(0);
  hasNext = $state(false);
  selection = $state<Set<number>>(new Set());
  loading = $state(true);
  /** A listing that failed shows why and "Try again" in place of the grid, never the empty state. */
  listingFailure = $state<ListingFailure | null>(null);
  foldersFailure = $state<unknown>(null);
  /** The "Move to folder" dialog, for the selection. */
  moveOpen = $state(false);

  uploading = $state(false);
  uploadItems = $state<readonly UploadItem[]>([]);

  readonly shown = $derived(searchAssets(this.assets, this.search));
  readonly pages = $derived(pageCount(this.total));
  readonly title = $derived(folderTitle(this.currentFolder, this.folders));
  readonly allSelected = $derived(wholePageSelected(this.selection, this.assets));

  // Only the newest listing request may change the grid; an older answer
  // arriving late (quick clicks between folders) is dropped.
  #listing = new Latest();
  #picking = false;

  #run = new UploadRun({
    upload: (path) => api.UploadLocalFile(path),
    failed(message, error) {
      const described = describeError(error);
      // While offline the banner speaks for every file that could not go.
      if (described.unreachable && connection.offline) return;
      showError(message, { details: described.details });
    },
    finished: async (uploaded) => {
      if (uploaded > 0) {
        showSuccess(`Uploaded ${uploaded} file(s)`);
        await this.fullLoad();
      }
    },
    changed: (items) => {
      this.uploadItems = items;
      this.uploading = this.#run.running;
    },
  });

  /**
   * Loads the first page and follows the program's upload and drop events;
   * `ondropped` tells the view that the window handed files over. Returns the
   * stop function.
   */
  start(ondropped: () => void = () => {}): () => void {
    void this.fullLoad();
    const offProgress = events.onUploadProgress((progress) => this.#run.progress(progress));
    const offBytes = events.onUploadBytes((bytes) => this.#run.bytes(bytes));
    const offDropped = events.onFilesDropped((dropped) => {
      ondropped();
      this.dropped(dropped);
    });
    return () => {
      offProgress();
      offBytes();
      offDropped();
    };
  }

  // ---- loading ----

  #takeListing(result: APIResult<PaginatedResponse<MediaAsset>>): void {
    this.assets = result.data?.results ?? [];
    this.total = result.data?.count ?? 0;
    this.hasNext = !!result.data?.next;
  }

  #takeFolders(result: APIResult<MediaFolder[] | null>): void {
    if (result.success) {
      this.folders = result.data ?? [];
      this.foldersFailure = null;
    } else {
      this.folders = [];
      this.foldersFailure = result.error ?? '';
    }
  }

  /** The first page of the listing and the folders, as on opening. */
  fullLoad = async (): Promise<void> => {
    const current = this.#listing.take();
    this.loading = true;
    try {
      const [listing, folderList] = await Promise.all([
        api.GetMediaAssets(1, this.currentFolder, this.typeFilter),
        api.GetMediaFolders(),
      ]);
      if (!current()) return;
      if (listing.success) {
        this.#takeListing(listing);
        this.listingFailure = null;
      } else {
        this.assets = [];
        this.listingFailure = { error: listing.error ?? '', fallback: FULL_LOAD_FAILED, retry: this.fullLoad };
      }
      this.#takeFolders(folderList);
      this.page = 1;
      this.selection = new Set();
    } catch (err) {
      if (current()) this.listingFailure = { error: err, fallback: FULL_LOAD_FAILED, retry: this.fullLoad };
    } finally {
      if (current()) this.loading = false;
    }
  };

  /** The page `page` of the listing as the filters stand. */
  pageLoad = async (): Promise<void> => {
    const current = this.#listing.take();
    this.loading = true;
    try {
      const listing = await api.GetMediaAssets(this.page, this.currentFolder, this.typeFilter);
      if (!current()) return;
      if (listing.success) {
        this.#takeListing(listing);
        this.listingFailure = null;
      } else {
        this.listingFailure = { error: listing.error ?? '', fallback: PAGE_LOAD_FAILED, retry: this.pageLoad };
      }
      this.selection = new Set();
    } catch (err) {
      if (current()) this.listingFailure = { error: err, fallback: PAGE_LOAD_FAILED, retry: this.pageLoad };
    } finally {
      if (current()) this.loading = false;
    }
  };

  refreshFolders = async (): Promise<void> => {
    try {
      const result = await api.GetMediaFolders();
      // A failed refresh keeps what the column showed; only a column with
      // nothing to show says why.
      if (result.success || this.folders.length === 0) this.#takeFolders(result);
    } catch (err) {
      if (this.folders.length === 0) this.foldersFailure = err;
    }
  };

  // ---- navigation ----

  chooseFolder(id: number): void {
    this.currentFolder = id;
    this.page = 1;
    void this.pageLoad();
  }

  chooseType(value: string): void {
    this.typeFilter = value;
    this.page = 1;
    void this.pageLoad();
  }

  goToPage(next: number): void {
    if (next > this.page && !this.hasNext) return;
    if (next < 1) return;
    this.page = next;
    void this.pageLoad();
  }

  // ---- selection ----

  toggleAll(): void {
    this.selection = toggleAll(this.selection, this.assets);
  }

  toggleOne(id: number): void {
    this.selection = toggleOne(this.selection, id);
  }

  /** An asset's menu "Move to folder": that asset alone, into the dialog. */
  moveOne(asset: MediaAsset): void {
    this.selection = new Set([asset.id]);
    this.moveOpen = true;
  }

  // ---- folders ----

  async createFolder(name: string): Promise<boolean> {
    if (!(await attempt(() => api.CreateFolder(name), { done: 'Folder created' }))) return false;
    void this.refreshFolders();
    return true;
  }

  async renameFolder(id: number, name: string): Promise<boolean> {
    if (!(await attempt(() => api.RenameFolder(id, name), { done: 'Folder renamed' }))) return false;
    void this.refreshFolders();
    return true;
  }

  async deleteFolder(id: number): Promise<void> {
    if (!(await attempt(() => api.DeleteFolder(id), { done: 'Folder deleted' }))) return;
    if (this.currentFolder === id) this.currentFolder = ALL_FILES;
    await this.fullLoad();
  }

  // ---- assets ----

  async deleteOne(asset: MediaAsset): Promise<void> {
    if (!(await confirmAction(deleteQuestion([asset])))) return;
    const { id } = asset;
    if (!(await attempt(() => api.DeleteAsset(id)))) return;
    this.assets = this.assets.filter((asset) => asset.id !== id);
    if (this.selection.has(id)) this.selection = toggleOne(this.selection, id);
    this.total = Math.max(0, this.total - 1);
    showSuccess('Asset deleted');
    void this.refreshFolders();
  }

  async deleteSelection(): Promise<void> {
    if (this.selection.size === 0) return;
    const ids = [...this.selection];
    const named = ids.map((id) => this.assets.find((asset) => asset.id === id) ?? { id, name: '' });
    if (!(await confirmAction(deleteQuestion(named)))) return;
    let deleted = 0;
    const failures: DeleteFailure[] = [];
    const failedIds: number[] = [];
    for (const asset of named) {
      let error: unknown;
      try {
        const result = await api.DeleteAsset(asset.id);
        if (result.success) {
          deleted++;
          continue;
        }
        error = result.error ?? '';
      } catch (err) {
        error = err;
      }
      failures.push({ name: asset.name || `File #${asset.id}`, error });
      failedIds.push(asset.id);
    }
    const report = deleteReport(named.length, deleted, failures);
    if (report.success) showSuccess(report.success);
    // One toast for the whole run, naming the reasons: the user asked for
    // this and must learn what stayed.
    if (report.failure) showError(report.failure.message, { details: report.failure.details });
    if (deleted > 0) {
      await this.fullLoad();
      // The files that stayed stay selected, so it is plain which they are.
      this.selection = new Set(failedIds.filter((id) => this.assets.some((asset) => asset.id === id)));
    }
  }

  async moveTo(folderId: number): Promise<void> {
    const ids = [...this.selection];
    if (ids.length === 0) return;
    if (!(await attempt(() => api.MoveAssetsToFolder(folderId, ids), { done: `Moved ${ids.length} asset(s)` }))) return;
    this.moveOpen = false;
    this.selection = new Set();
    await this.fullLoad();
  }

  // ---- uploads ----

  /** The Upload button: the files the user picks go up one after another. */
  async startUpload(): Promise<void> {
    if (this.uploading || this.#picking) return;
    this.#picking = true;
    try {
      const files = await pickMediaFiles();
      if (!files) return;
      // Files were chosen but none of them could be read.
      if (files.length === 0) {
        showError('Upload failed');
        return;
      }
      this.#upload(files);
    } finally {
      this.#picking = false;
    }
  }

  #upload(files: readonly UploadFile[]): void {
    void this.#run.add(files);
  }

  /** Files dropped on the window ("files:dropped"): those that can be read go up. */
  dropped({ paths, skipped }: FilesDropped): void {
    if (skipped?.length) {
      showToast(`Skipped ${countOf(skipped.length, 'item')} (folders or unreadable): ${skipped.join(', ')}`, 'warning');
    }
    if (paths?.length) this.#upload(paths.map((path) => ({ name: baseName(path), path })));
  }

  /** The upload panel's close button. */
  clearUploads(): void {
    this.#run.clear();
  }
}
