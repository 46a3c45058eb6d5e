// The settings store over `app_setting`: one text value per key, absent meaning the key's
// default (settingKeys.ts).

import { eq } from "drizzle-orm";
import { db } from "./database";
import { appSetting } from "./schema";
import type { SettingKey } from "./settingKeys";

export async function getSetting(key: SettingKey): Promise<string | null> {
  const rows = await db().select({ value: appSetting.value }).from(appSetting).where(eq(appSetting.key, key)).limit(1);
  return rows[0]?.value ?? null;
}

export async function setSetting(key: SettingKey, value: string): Promise<void> {
  await db().insert(appSetting).values({ key, value }).onConflictDoUpdate({ target: appSetting.key, set: { value } });
}

export async function deleteSetting(key: SettingKey): Promise<void> {
  await db().delete(appSetting).where(eq(appSetting.key, key));
}
