/** A figure with exactly one decimal: 12 gives "12.0"; missing gives "0.0". */
export function oneDecimal(value: number | null | undefined): string {
  return (Number.isFinite(value) ? (value as number) : 0).toFixed(1);
}

/** A count as shown on a counter card; missing gives 0. */
export function count(value: number | null | undefined): number {
  return Number.isFinite(value) ? (value as number) : 0;
}

/** A credit balance: whole numbers as they are (12), others with one decimal (12.5); missing gives 0. */
export function creditsFigure(value: number | null | undefined): string {
  const shown = oneDecimal(value);
  return shown.endsWith('.0') ? shown.slice(0, -2) : shown;
}
