// The page's shared components, for `import { Button, Card } from '../components/ui'`.

export { default as Button } from './Button.svelte';
export { default as Card } from './Card.svelte';
export { default as Chip } from './Chip.svelte';
export { default as EmptyState } from './EmptyState.svelte';
export { default as IconButton } from './IconButton.svelte';
export { default as Menu, type MenuItem } from './Menu.svelte';
export { default as Modal } from './Modal.svelte';
export { default as Pager } from './Pager.svelte';
export { default as SegmentedControl } from './SegmentedControl.svelte';
export { default as ViewHeader } from './ViewHeader.svelte';
export { default as ConfirmDialog } from './ConfirmDialog.svelte';
export { default as LimitCounter } from './LimitCounter.svelte';
export { default as Alert } from './Alert.svelte';
export { default as SearchField } from './SearchField.svelte';
export { default as ViewFrame } from './ViewFrame.svelte';
