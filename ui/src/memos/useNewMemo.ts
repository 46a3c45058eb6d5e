// The "New" button's state: disabled while the frame opens the memo it creates, and its menu.

import { useEffect, useState } from "react";

/** How long "New" stays disabled when the frame never opens the new memo (its creation failed). */
const CREATE_WAIT_MS = 3000;

export function useNewMemo(active: boolean, onCreateMemo: () => void) {
  const [creating, setCreating] = useState(false);
  const [newMenuOpen, setNewMenuOpen] = useState(false);
  useEffect(() => {
    if (!creating) return;
    if (!active) {
      setCreating(false);
      return;
    }
    const timer = setTimeout(() => setCreating(false), CREATE_WAIT_MS);
    return () => clearTimeout(timer);
  }, [creating, active]);
  const createMemo = () => {
    if (creating) return;
    setCreating(true);
    onCreateMemo();
  };
  return { creating, createMemo, newMenuOpen, setNewMenuOpen };
}
