// Records exchanged with the program, under the keys it writes them with.
// Times are RFC 3339 text; a missing list or reference arrives as null.

export interface APIResult<T = undefined> {
  success: boolean;
  data?: T;
  error?: string;
  code?: number;
}

export interface Tier {
  id: number;
  name: string;
  slug: string;
}

export interface User {
  id: number;
  email: string;
  first_name: string;
  last_name: string;
  profile_picture: string;
  account_tier: string;
  credits: number;
  is_staff: boolean;
  is_superuser: boolean;
  mfa_enabled: boolean;
  subscription_tier?: Tier | null;
}

export interface Brand {
  id: number;
  name: string;
  slug: string;
  description: string;
  logo_url: string;
  color: string;
  timezone: string;
  is_active: boolean;
}

/** `data` of a completed sign-in (password, second factor or Google). */
export interface SessionData {
  user: User;
  brands: Brand[] | null;
}

/** `data` of a password sign-in that still needs the second factor. */
export interface MfaChallenge {
  mfa_required: true;
  mfa_token: string;
}

export type LoginData = SessionData | MfaChallenge;

export type PlatformId = 'instagram' | 'facebook' | 'tiktok' | 'youtube' | 'linkedin' | 'twitter';

export interface CalendarPost {
  id: number;
  platform: string;
  platform_display: string;
  status: string;
  status_display: string;
  caption: string;
  title: string;
  description: string;
  hashtags: string[] | null;
  media_url: string;
  media_thumbnail: string;
  youtube_thumbnail_url: string;
  scheduled_at: string;
  published_at: string | null;
  batch_id: string;
  post_url: string;
  error_message: string;
  platform_publish_id: string;
  platform_status: string;
  media_asset: number | null;
  social_account: number | null;
  created_at: string;
  updated_at: string;
}

export interface Holiday {
  date: string;
  name: string;
  country_code: string;
  type: string;
}

export interface DashboardSummary {
  scheduled_count: number;
  published_count: number;
  media_count: number;
  connected_count: number;
  credits: number;
  upcoming_posts: CalendarPost[] | null;
  recent_posts: CalendarPost[] | null;
}

export interface PlatformConfig {
  caption: string;
  hashtags: string;
  title?: string;
  account_ids?: number[];
}

export interface ScheduleContentRequest {
  media_asset_id?: number;
  platforms: Record<string, PlatformConfig> | null;
  scheduled_at?: string;
  post_now?: boolean;
}

export interface MediaAsset {
  id: number;
  name: string;
  url: string;
  thumbnail_url: string;
  type: string;
  status: string;
  source: string;
  aspect_ratio: string;
  folder: number | null;
  tags: string[] | null;
  is_archived: boolean;
  content_group: number | null;
  created_at: string;
}

export interface LibraryAsset {
  id: number;
  name: string;
  type: string;
  url: string;
  thumbnail_url: string;
  content_group: number | null;
  asset_count: number;
}

export interface MediaFolder {
  id: number;
  name: string;
  color: string;
  asset_count: number;
  order: number;
}

export interface PaginatedResponse<T> {
  count: number;
  next: string;
  previous: string;
  results: T[] | null;
}

export interface FileInfo {
  name: string;
  path: string;
  size: number;
  is_dir: boolean;
  mime_type: string;
}

export interface CreditUsageEntry {
  feature_key: string;
  total: number;
}

export interface CreditUsage {
  credits: number;
  total_spent: number;
  usage_by_type: CreditUsageEntry[] | null;
}

export interface SubscriptionStatus {
  tier: string;
  tier_slug: string;
  is_active: boolean;
  current_period_end: string;
  cancel_at: string;
}

export interface SocialAccount {
  id: number;
  platform: string;
  platform_name: string;
  account_name: string;
  account_id: string;
  profile_image: string;
  is_default: boolean;
  is_connected: boolean;
  is_token_expired: boolean;
}

export interface GeneratePostResponse {
  success: boolean;
  content: Record<string, string> | null;
  credits_used: number;
  credits_remaining: number;
}

export interface Notification {
  id: number;
  title: string;
  message: string;
  type: string;
  is_read: boolean;
  created_at: string;
}

/** What "notification:activated" carries: the target the notification was shown with. */
export interface NotificationActivation {
  target: string;
}

export interface VideoInfo {
  width: number;
  height: number;
  duration_s: number;
  bitrate: number;
  codec: string;
  file_size_bytes: number;
  file_size_mb: number;
  frame_rate: number;
  has_audio: boolean;
}

export interface PlatformLimit {
  platform: string;
  max_file_size_mb: number;
  max_duration_s: number;
  max_width: number;
  max_height: number;
  prefer_codec: string;
}

export interface LimitCheck {
  platform: string;
  exceeds: boolean;
  reasons: string[] | null;
  suggest_width: number;
  suggest_height: number;
  suggest_bitrate: string;
}

export interface VideoLimitReport {
  info: VideoInfo;
  checks: LimitCheck[] | null;
}

export interface CompressResult {
  output_path: string;
  file_size_bytes: number;
  file_size_mb: number;
  width: number;
  height: number;
  duration_s: number;
}

/** Payload of the "upload:progress" event. */
export interface UploadProgress {
  file: string;
  /** The step reached: 30 (file read), 70 (bytes sent), 100 (filed). */
  progress: number;
}

/** Payload of the "upload:bytes" event: sent during the storage PUT, about ten a second, the last with sent === total. */
export interface UploadBytes {
  file: string;
  /** The path passed to UploadLocalFile; tells apart files of the same name. */
  path: string;
  sent: number;
  total: number;
}

export interface FilesDropped {
  paths: string[];
  skipped: string[];
}
