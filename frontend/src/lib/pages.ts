// The pages of the main layout, in sidebar order.

import { Calendar, Cog6Tooth, Home, Photo, Plus, type IconSource } from '@steeze-ui/heroicons';
import type { PageRequests, RequestedPage } from './pageRequests';
import type { ShortcutId } from './shortcuts';

export type PageId = 'dashboard' | 'calendar' | 'media' | 'create' | 'settings';

export interface PageEntry {
  id: PageId;
  label: string;
  icon: IconSource;
  /** The keyboard shortcut that opens the page. */
  shortcut: ShortcutId;
}

export const PAGES: readonly PageEntry[] = [
  { id: 'dashboard', label: 'Dashboard', icon: Home, shortcut: 'go-dashboard' },
  { id: 'calendar', label: 'Calendar', icon: Calendar, shortcut: 'go-calendar' },
  { id: 'media', label: 'Media Library', icon: Photo, shortcut: 'go-media' },
  { id: 'create', label: 'Create Post', icon: Plus, shortcut: 'new-post' },
  { id: 'settings', label: 'Settings', icon: Cog6Tooth, shortcut: 'go-settings' },
];

export const START_PAGE: PageId = 'dashboard';

/** Opens a page; for some pages with what to show there (see pageRequests). */
export type Navigate = <P extends PageId>(page: P, request?: P extends RequestedPage ? PageRequests[P] : never) => void;
