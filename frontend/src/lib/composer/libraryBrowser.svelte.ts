// The composer's content library: the brand's items, searched, narrowed by
// type and paged here on the page (the service hands the whole library over).

import { api } from '../api';
import { showError } from '../stores/toasts';
import type { LibraryAsset } from '../types';
import { libraryPage } from './library';

export class LibraryBrowser {
  items = $state<LibraryAsset[]>([]);
  search = $state('');
  type = $state('');
  page = $state(1);
  pageCount = $state(1);
  total = $state(0);
  loading = $state(false);

  async load(): Promise<void> {
    this.loading = true;
    try {
      const result = await api.GetContentLibrary();
      if (result.success) {
        const page = libraryPage(result.data ?? [], this.search, this.type, this.page);
        this.items = page.items;
        this.total = page.total;
        this.pageCount = page.pageCount;
      }
    } catch {
      showError('Failed to load library');
    } finally {
      this.loading = false;
    }
  }

  searchFor(text: string): void {
    this.search = text;
    this.page = 1;
    void this.load();
  }

  filter(type: string): void {
    this.type = type;
    this.page = 1;
    void this.load();
  }

  goToPage(page: number): void {
    if (page < 1 || page > this.pageCount) return;
    this.page = page;
    void this.load();
  }
}
