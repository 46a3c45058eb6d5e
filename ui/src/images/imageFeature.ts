// The image pool as the interface's image port: storing a file puts its bytes in the plain
// pool and records its row.

import { images, type ImageRow } from "../app/ports";
import { recordImage } from "../services/image.service";
import { putPlainImage } from "../host/images";

export async function storeImage(file: Blob, ext: string): Promise<ImageRow> {
  const { hash, byteSize } = await putPlainImage(await file.arrayBuffer(), ext);
  const row = await recordImage({ hash, ext, byteSize });
  return { hash: row.hash, ext: row.ext, byteSize: row.byteSize };
}

export function installImages(): void {
  images.fill({ ...images.absent, storeImage });
}
