// Counts as the view and its messages print them.

/** Digits grouped by three with commas ("1,234,567"), without the cost of a locale formatter. */
export function groupDigits(n: number): string {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}
