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
  inListing,
  pageCount,
  searchAssets,
  toggleAll,
  toggleOne,
  wholePageSelected,
} from './library';
import { uploadInto, UploadRun, type UploadFile, type UploadItem } from './uploads';
import { searchWholeLibrary, type WholeSearchProgress } from './wholeSearch';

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
  /** Every asset of the brand, whatever folder or type is shown: the figure beside "All Files". */
  allCount = $state<number | null>(null);
  selection = $state<Set<number>>(new Set());
  loading = $state(true);
  /** A listing that failed shows why and "Try again" in place of the grid, never the empty state. */
  listingFailure = $state<ListingFailure | null>(null);
  foldersFailure = $state<unknown>(null);
  /** The "Move to folder" dialog, for the selection. */
  moveOpen = $state(false);

  uploading = $state(false);
  uploadItems = $state<readonly UploadItem[]>([]);

  /** "Search all files": its progress and matches, for the search text it ran with; null while not asked. */
  wholeSearch = $state<(WholeSearchProgress & { text: string }) | null>(null);

  readonly shown = $derived(searchAssets(this.assets, this.search));
  readonly pages = $derived(pageCount(this.total));
  readonly title = $derived(folderTitle(this.currentFolder, this.folders));
  readonly allSelected = $derived(wholePageSelected(this.selection, this.assets));

  // Only the newest listing request may change the grid; an older answer
  // arriving late (quick clicks between folders) is dropped.
  #listing = new Latest();
  #picking = false;
  // A whole-library search stops when the search text changes or the view goes.
  #searching = new Latest();

  #run = new UploadRun({
    upload: async (path, folder, name) => {
      const { result, moveError } = await uploadInto(api, path, folder);
      if (moveError !== undefined) {
        const into = this.folders.find((entry) => entry.id === folder)?.name ?? 'the folder';
        showError(`Uploaded ${name}, but could not move it into ${into}: ${moveError}`);
      }
      return result;
    },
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
      this.#searching.drop();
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
    if (this.#showsEverything) this.allCount = this.total;
  }

  /** Whether the listing shown is the whole library, so that its count is the "All Files" figure. */
  get #showsEverything(): boolean {
    return this.currentFolder === ALL_FILES && this.typeFilter === '';
  }

  /** The "All Files" figure when the listing shown is narrower: the first page of everything, for its count. */
  async #countEverything(): Promise<number | null> {
    if (this.#showsEverything) return null;
    try {
      const everything = await api.GetMediaAssets(1, ALL_FILES, '');
      return everything.success ? (everything.data?.count ?? 0) : null;
    } catch {
      return null;
    }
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
      const [listing, folderList, everything] = await Promise.all([
        api.GetMediaAssets(1, this.currentFolder, this.typeFilter),
        api.GetMediaFolders(),
        this.#countEverything(),
      ]);
      if (!current()) return;
      if (everything !== null) this.allCount = everything;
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
    this.#forgetMatches([id]);
    if (inListing(asset, this.currentFolder, this.typeFilter)) this.total = Math.max(0, this.total - 1);
    if (this.allCount !== null) this.allCount = Math.max(0, this.allCount - 1);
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
      this.#forgetMatches(ids.filter((id) => !failedIds.includes(id)));
      await this.fullLoad();
      // The files that stayed stay selected, so it is plain which they are.
      this.selection = new Set(failedIds.filter((id) => this.assets.some((asset) => asset.id === id)));
    }
  }

  /** The move dialog's choice: the selection into `folderId` (0 for unfiled). */
  async moveTo(folderId: number): Promise<void> {
    if (await this.moveAssets(folderId, [...this.selection])) this.moveOpen = false;
  }

  /** Moves assets (from the dialog or dragged onto a folder row); true when the service took the move. */
  async moveAssets(folderId: number, ids: number[]): Promise<boolean> {
    if (ids.length === 0) return false;
    if (!(await attempt(() => api.MoveAssetsToFolder(folderId, ids), { done: `Moved ${ids.length} asset(s)` }))) return false;
    this.selection = new Set();
    await this.fullLoad();
    return true;
  }

  /** What a drag of `asset` carries: the whole selection when the asset is part of it, else the asset alone. */
  dragged(asset: MediaAsset): number[] {
    return this.selection.has(asset.id) ? [...this.selection] : [asset.id];
  }

  // ---- searching ----

  #forgetMatches(ids: readonly number[]): void {
    if (!this.wholeSearch) return;
    const gone = new Set(ids);
    this.wholeSearch = { ...this.wholeSearch, matches: this.wholeSearch.matches.filter((asset) => !gone.has(asset.id)) };
  }

  /** The search box changed: the page on screen filters by itself; a whole-library search of older text stops. */
  searchChanged(text: string): void {
    this.search = text;
    if (this.wholeSearch && this.wholeSearch.text !== text) {
      this.#searching.drop();
      this.wholeSearch = null;
    }
  }

  /** "Search all files": reads the whole library page by page for the search text. */
  async searchEverything(): Promise<void> {
    const text = this.search;
    if (text === '') return;
    const current = this.#searching.take();
    this.wholeSearch = { text, scanned: 0, total: this.allCount ?? 0, matches: [], capped: false, done: false };
    await searchWholeLibrary(text, {
      fetchPage: (page) => api.GetMediaAssets(page, ALL_FILES, ''),
      cancelled: () => !current(),
      onprogress: (progress) => {
        if (!current()) return;
        this.wholeSearch = { ...progress, text };
        if (progress.done && !progress.capped && progress.error === undefined) this.allCount = progress.scanned;
      },
    });
  }

  /** "Back to this page": the page on screen again, the search text kept. */
  closeWholeSearch(): void {
    this.#searching.drop();
    this.wholeSearch = null;
  }

  /** The progress line's "Stop": keeps what was found so far. */
  stopSearch(): void {
    if (!this.wholeSearch || this.wholeSearch.done) return;
    this.#searching.drop();
    this.wholeSearch = { ...this.wholeSearch, done: true, stopped: true };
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

  /** Files go into the folder open when they were chosen (the service itself files uploads unfiled). */
  #upload(files: readonly UploadFile[]): void {
    const folder = this.currentFolder > 0 ? this.currentFolder : 0;
    void this.#run.add(files.map((file) => ({ ...file, folder })));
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
