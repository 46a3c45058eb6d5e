// Where a page loads a pool image from. Notes and image rows keep the reference
// "corvel-image://{hash}.{ext}"; the desktop web view serves that scheme itself. A page served
// over http (the headless host, in a browser) cannot load a custom scheme, so there the same
// image comes from the host's route "/corvel-image/{hash}.{ext}".

import { pageServedOverHttp } from "../ipc";

export const IMAGE_SCHEME_PREFIX = "corvel-image://";

/** The reference written in notes and image elements. */
export function imageReference(hash: string, ext: string): string {
  return `${IMAGE_SCHEME_PREFIX}${hash}.${ext}`;
}

/**
 * The address an image element loads for a source: a pool reference is mapped to the host's
 * route under the headless backend and kept as it is otherwise; any other address is returned
 * unchanged.
 */
export function imageAddress(source: string): string {
  if (!source.startsWith(IMAGE_SCHEME_PREFIX) || !pageServedOverHttp()) return source;
  return `/corvel-image/${source.slice(IMAGE_SCHEME_PREFIX.length)}`;
}

/** The address to load the pool image of a hash and extension. */
export function poolImageAddress(hash: string, ext: string): string {
  return imageAddress(imageReference(hash, ext));
}
