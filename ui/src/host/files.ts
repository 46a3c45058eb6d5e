// File references: a bookmark that finds a local file again after it moved.

import { ServiceException } from "../db/errors";
import { errorText, invoke } from "../ipc";

/** Makes a bookmark for an absolute path; fails with the host's message. */
export async function fileBookmarkCreate(path: string): Promise<string> {
  try {
    return await invoke<string>("file_bookmark_create", { path });
  } catch (error) {
    throw new ServiceException(errorText(error), { cause: error });
  }
}
