// Typed access to every operation of the program and to its events. Views
// use these and never spell an operation or event name themselves.

import { bridge } from './bridge';
import type {
  APIResult,
  Brand,
  CalendarPost,
  CompressResult,
  CreditUsage,
  DashboardSummary,
  FileInfo,
  FilesDropped,
  GeneratePostResponse,
  Holiday,
  LibraryAsset,
  LoginData,
  MediaAsset,
  MediaFolder,
  Notification,
  NotificationActivation,
  PaginatedResponse,
  PlatformLimit,
  ScheduleContentRequest,
  SessionData,
  SocialAccount,
  SubscriptionStatus,
  UploadBytes,
  UploadProgress,
  User,
  VideoInfo,
  VideoLimitReport,
} from './types';

type CallWatcher = (result: unknown, op: string) => void;
const watchers = new Set<CallWatcher>();

/**
 * Lets a module see every operation's answer (not calls that failed
 * outright), e.g. to notice that the service stopped answering. Returns the
 * function that stops watching.
 */
export function watchCalls(watcher: CallWatcher): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}

async function call<T>(op: string, ...args: unknown[]): Promise<T> {
  const result = await bridge().call<T>(op, ...args);
  for (const watcher of watchers) {
    try {
      watcher(result, op);
    } catch (err) {
      console.error(`Watcher of "${op}" failed:`, err);
    }
  }
  return result;
}

type Result<T = undefined> = Promise<APIResult<T>>;

export const api = {
  // Session
  Login: (email: string, password: string) => call<APIResult<LoginData>>('Login', email, password),
  VerifyMFA: (mfaToken: string, code: string) => call<APIResult<SessionData>>('VerifyMFA', mfaToken, code),
  Logout: () => call<void>('Logout'),
  IsAuthenticated: () => call<boolean>('IsAuthenticated'),
  GetCurrentUser: () => call<User | null>('GetCurrentUser'),
  GetBrands: (): Result<Brand[] | null> => call('GetBrands'),
  SwitchBrand: (brandId: number): Result => call('SwitchBrand', brandId),
  GetActiveBrandID: () => call<number>('GetActiveBrandID'),

  // Google sign-in
  LoginWithGoogle: (): Result<SessionData> => call('LoginWithGoogle'),
  CancelOAuth: () => call<void>('CancelOAuth'),

  // Scheduling and dashboard
  GetDashboard: (): Result<DashboardSummary> => call('GetDashboard'),
  GetCalendarPosts: (month: string): Result<CalendarPost[] | null> => call('GetCalendarPosts', month),
  GetUpcomingPosts: (): Result<CalendarPost[] | null> => call('GetUpcomingPosts'),
  GetPostDetail: (postId: number): Result<CalendarPost> => call('GetPostDetail', postId),
  ScheduleContent: (request: ScheduleContentRequest): Result<Record<string, unknown>> =>
    call('ScheduleContent', request),
  ReschedulePost: (postId: number, scheduledAt: string): Result => call('ReschedulePost', postId, scheduledAt),
  UpdateCaption: (postId: number, caption: string, hashtags: string): Result =>
    call('UpdateCaption', postId, caption, hashtags),
  DeletePost: (postId: number): Result => call('DeletePost', postId),
  CancelBatch: (batchId: string): Result => call('CancelBatch', batchId),
  GetHolidays: (month: string): Result<Holiday[] | null> => call('GetHolidays', month),

  // Media and local files
  /** folder: -1 for all folders, 0 for unfiled; type: "", "image" or "video". */
  GetMediaAssets: (page: number, folder: number, assetType: string): Result<PaginatedResponse<MediaAsset>> =>
    call('GetMediaAssets', page, folder, assetType),
  GetContentLibrary: (): Result<LibraryAsset[] | null> => call('GetContentLibrary'),
  GetMediaFolders: (): Result<MediaFolder[] | null> => call('GetMediaFolders'),
  CreateFolder: (name: string): Result<MediaFolder> => call('CreateFolder', name),
  RenameFolder: (folderId: number, name: string): Result<MediaFolder> => call('RenameFolder', folderId, name),
  DeleteFolder: (folderId: number): Result => call('DeleteFolder', folderId),
  MoveAssetsToFolder: (folderId: number, assetIds: number[]): Result<number> =>
    call('MoveAssetsToFolder', folderId, assetIds),
  DeleteAsset: (assetId: number): Result => call('DeleteAsset', assetId),
  OpenFileDialog: (): Result<FileInfo[] | null> => call('OpenFileDialog'),
  BrowseDirectory: (path: string): Result<FileInfo[] | null> => call('BrowseDirectory', path),
  /** The user's home folder, where the in-page file picker starts. */
  GetHomeDirectory: (): Result<string> => call('GetHomeDirectory'),
  UploadLocalFile: (path: string): Result<MediaAsset> => call('UploadLocalFile', path),

  // Account, credits, AI and notifications
  GetConnectedAccounts: (): Result<SocialAccount[] | null> => call('GetConnectedAccounts'),
  OpenConnectAccountsPage: () => call<void>('OpenConnectAccountsPage'),
  GeneratePost: (prompt: string, platforms: string[], tone: string): Result<GeneratePostResponse> =>
    call('GeneratePost', prompt, platforms, tone),
  GetCreditUsage: (): Result<CreditUsage> => call('GetCreditUsage'),
  GetSubscriptionStatus: (): Result<SubscriptionStatus> => call('GetSubscriptionStatus'),
  OpenUpgradePage: () => call<void>('OpenUpgradePage'),
  GetNotifications: (): Result<Notification[] | null> => call('GetNotifications'),
  GetUnreadNotificationCount: (): Result<Record<string, number> | null> => call('GetUnreadNotificationCount'),
  /**
   * The id of the newest notification the signed-in user has seen in this
   * program (0 when none); kept by the program across runs, per user.
   */
  GetLastSeenNotification: (): Result<number> => call('GetLastSeenNotification'),
  SetLastSeenNotification: (notificationId: number): Result => call('SetLastSeenNotification', notificationId),
  /**
   * A notification on the desktop; `target` ("calendar:YYYY-MM-DD") comes back
   * with "notification:activated" when the user clicks it.
   */
  ShowDesktopNotification: (title: string, body: string, target: string): Result<null> =>
    call('ShowDesktopNotification', title, body, target),

  // Composer drafts, kept by the program per brand across runs
  /** The brand's saved draft, or null when there is none. */
  GetDraft: (brandId: number): Result<Record<string, unknown> | null> => call('GetDraft', brandId),
  SaveDraft: (brandId: number, draft: Record<string, unknown>): Result => call('SaveDraft', brandId, draft),
  DeleteDraft: (brandId: number): Result => call('DeleteDraft', brandId),

  // Video tools
  IsFFmpegAvailable: () => call<boolean>('IsFFmpegAvailable'),
  ProbeVideo: (path: string): Result<VideoInfo> => call('ProbeVideo', path),
  CheckVideoLimits: (path: string, platforms: string[]): Result<VideoLimitReport> =>
    call('CheckVideoLimits', path, platforms),
  CompressVideo: (
    inputPath: string,
    maxWidth: number,
    maxHeight: number,
    bitrate: string,
    crf: number,
  ): Result<CompressResult> => call('CompressVideo', inputPath, maxWidth, maxHeight, bitrate, crf),
  GetPlatformVideoLimits: (): Result<Record<string, PlatformLimit>> => call('GetPlatformVideoLimits'),
  /** Stops the compressions running now; each then answers "compression cancelled". */
  CancelCompression: () => call<void>('CancelCompression'),
};

/** The program's events; each subscription returns its unsubscribe function. */
export const events = {
  /** The program ended the session (its tokens could not be renewed). */
  onAuthLogout: (handler: () => void) => bridge().on('auth:logout', () => handler()),
  /** A brand switch went through; carries the new brand's id. */
  onBrandSwitched: (handler: (brandId: number) => void) =>
    bridge().on('brand:switched', (brandId: number) => handler(brandId)),
  /** Percentage done (0-100, not rounded) while a video is compressed. */
  onFFmpegProgress: (handler: (percent: number) => void) =>
    bridge().on('ffmpeg:progress', (percent: number) => handler(percent)),
  /** A browser sign-in is waiting; `url` is the sign-in address the browser was sent to. */
  onOAuthWaiting: (handler: (waiting: { url: string }) => void) =>
    bridge().on('oauth:waiting', (waiting: { url: string }) => handler(waiting)),
  onUploadProgress: (handler: (progress: UploadProgress) => void) =>
    bridge().on('upload:progress', (progress: UploadProgress) => handler(progress)),
  /** Bytes of a file sent so far while UploadLocalFile puts it into storage. */
  onUploadBytes: (handler: (bytes: UploadBytes) => void) =>
    bridge().on('upload:bytes', (bytes: UploadBytes) => handler(bytes)),
  /**
   * Files dropped from the file manager onto the desktop window: `paths` are
   * readable regular files in drop order, `skipped` the names of folders and
   * unreadable items left out.
   */
  onFilesDropped: (handler: (drop: FilesDropped) => void) =>
    bridge().on('files:dropped', (drop: FilesDropped) => handler(drop)),
  /** The user clicked a desktop notification; carries the target it was shown with. */
  onNotificationActivated: (handler: (activation: NotificationActivation) => void) =>
    bridge().on('notification:activated', (activation: NotificationActivation) => handler(activation)),
};

let firstViewAnnounced = false;

/**
 * Tells the program that the first view has painted, once. Only a window
 * started to measure its start listens (the handler "quorvelBench" exists
 * only then); anywhere else this does nothing. Two frames: the first runs
 * before the view is painted, the second after.
 */
export function announceFirstView(win: Window = window): void {
  const handler = win.webkit?.messageHandlers?.quorvelBench;
  if (firstViewAnnounced || !handler) return;
  firstViewAnnounced = true;
  win.requestAnimationFrame(() => win.requestAnimationFrame(() => void handler.postMessage('ready')));
}
