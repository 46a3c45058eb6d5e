// The image pool as the interface's image port: storing a file puts its bytes in the plain
// pool and records its row; saved notes and covers keep the memo's image references current.

import { images, type ImageRow } from "../app/ports";
import { recordImage } from "../services/image.service";
import { putPlainImage } from "../host/images";
import { cleanUpPool, setCoverReference, syncNoteReferences } from "../services/imageRefs";

export async function storeImage(file: Blob, extension: string): Promise<ImageRow> {
  const ext = extension.toLowerCase();
  const { hash, byteSize } = await putPlainImage(await file.arrayBuffer(), ext);
  const row = await recordImage({ hash, ext, byteSize });
  return { hash: row.hash, ext: row.ext, byteSize: row.byteSize };
}

export function installImages(): void {
  images.fill({
    storeImage,
    noteChanged: syncNoteReferences,
    coverChanged: setCoverReference,
    cleanUpUnreferenced: async () => {
      await cleanUpPool();
    },
  });
}
