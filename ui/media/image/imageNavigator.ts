// The revision the image view gives its navigator record, telling one result from another.

const revisions = new WeakMap<object, number>();
let lastRevision = 0;

/**
 * One revision per result: the navigator keeps its items while the revision stays, so two
 * results with the same counts but other regions must not share one. The same result keeps
 * its revision when it is published again for another selected region.
 */
export function resultRevision(result: object): string {
  let revision = revisions.get(result);
  if (revision === undefined) revisions.set(result, (revision = ++lastRevision));
  return `image:${revision}`;
}
