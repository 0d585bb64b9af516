// Short messages in the window's top right corner. Each leaves on its own
// timer; nothing else removes it.

import { writable } from 'svelte/store';

/** "success", "error", "info" or "warning"; any other text looks like "info". */
export type ToastType = 'success' | 'error' | 'info' | 'warning' | (string & {});

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}

export const toasts = writable<Toast[]>([]);

let nextId = 1;

export function showToast(message: string, type: ToastType = 'info', duration = 4000): number {
  const id = nextId++;
  toasts.update((list) => [...list, { id, message, type }]);
  setTimeout(() => toasts.update((list) => list.filter((toast) => toast.id !== id)), duration);
  return id;
}

export const showError = (message: string) => showToast(message, 'error', 6000);

export const showSuccess = (message: string) => showToast(message, 'success');
