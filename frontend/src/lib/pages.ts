// The pages of the main layout, in sidebar order.

import { Calendar, Cog6Tooth, Home, Photo, Plus, type IconSource } from '@steeze-ui/heroicons';

export type PageId = 'dashboard' | 'calendar' | 'media' | 'create' | 'settings';

export interface PageEntry {
  id: PageId;
  label: string;
  icon: IconSource;
}

export const PAGES: readonly PageEntry[] = [
  { id: 'dashboard', label: 'Dashboard', icon: Home },
  { id: 'calendar', label: 'Calendar', icon: Calendar },
  { id: 'media', label: 'Media Library', icon: Photo },
  { id: 'create', label: 'Create Post', icon: Plus },
  { id: 'settings', label: 'Settings', icon: Cog6Tooth },
];

export const START_PAGE: PageId = 'dashboard';

export type Navigate = (page: PageId) => void;
