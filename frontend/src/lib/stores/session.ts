// The session module under its usual import path; the state itself lives in
// session.svelte.ts, where runes are available.
export * from './session.svelte';
