// Every word the command palette shows of its own.

export const TEXTS = {
  deleteFailed: "Failed to delete the memo",
} as const;
