/** Index after a step through `count` rows, wrapping around both ways. */
export function wrap(index: number, step: number, count: number): number {
  if (count <= 0) return 0;
  return (((index + step) % count) + count) % count;
}
