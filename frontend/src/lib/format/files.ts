// Sizes and durations of local files, as the page shows them.

const UNITS: readonly [limit: number, divisor: number, suffix: string][] = [
  [1024 ** 2, 1024, 'KB'],
  [1024 ** 3, 1024 ** 2, 'MB'],
];

/** "512 B", "1.0 KB", "3.4 MB", "1.2 GB"; "0 B" when missing. */
export function formatFileSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes)) return '0 B';
  if (bytes < 1024) return `${Math.trunc(bytes)} B`;
  for (const [limit, divisor, suffix] of UNITS) {
    if (bytes < limit) return `${(bytes / divisor).toFixed(1)} ${suffix}`;
  }
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
}

/** "45s" (59.6 s gives "60s") or "2m 5s"; "0s" when missing. */
export function formatDuration(seconds: number | null | undefined): string {
  if (!seconds || !Number.isFinite(seconds)) return '0s';
  let minutes = Math.floor(seconds / 60);
  let rest = Math.round(seconds - minutes * 60);
  if (minutes === 0) return `${rest}s`;
  // 119.7 s would otherwise read "1m 60s".
  if (rest === 60) [minutes, rest] = [minutes + 1, 0];
  return `${minutes}m ${rest}s`;
}
