// The two keys that move through memo lists ("j" and "k" until the settings are read).

import { deleteSetting, getSetting, setSetting } from "../db/settings";
import { createStore, useStore } from "../core/store";

export interface ListNavKeys {
  down: string;
  up: string;
}

export const DEFAULT_LIST_NAV_KEYS: ListNavKeys = Object.freeze({ down: "j", up: "k" });

/** A new object on every change. */
export const listNavKeys = createStore<ListNavKeys>(DEFAULT_LIST_NAV_KEYS);

/** At launch: both settings read together; an absent one keeps its default. */
export async function loadListNavKeys(): Promise<void> {
  const [down, up] = await Promise.all([getSetting("listNavDownKey"), getSetting("listNavUpKey")]);
  listNavKeys.set({ down: down || DEFAULT_LIST_NAV_KEYS.down, up: up || DEFAULT_LIST_NAV_KEYS.up });
}

export async function setListNavDown(key: string): Promise<void> {
  await setSetting("listNavDownKey", key);
  listNavKeys.set({ ...listNavKeys.get(), down: key });
}

export async function setListNavUp(key: string): Promise<void> {
  await setSetting("listNavUpKey", key);
  listNavKeys.set({ ...listNavKeys.get(), up: key });
}

export async function resetListNav(): Promise<void> {
  await Promise.all([deleteSetting("listNavDownKey"), deleteSetting("listNavUpKey")]);
  listNavKeys.set({ ...DEFAULT_LIST_NAV_KEYS });
}

export function useListNavKeys(): ListNavKeys {
  return useStore(listNavKeys);
}
