// Test support for the AI modules: an in-memory secret store answering the host's four secret
// commands, and the fake providers wired in as every provider's own address. Never imported by
// the pages.

import { startFakeAi, type FakeAi } from "../../../tools/fake-ai/server.mjs";
import { setProviderAddressesForTests } from "./providers/endpoints";

export interface SecretCommands {
  values: Map<string, string>;
  /** When set, every command answers this error record (a keyring that refuses). */
  failure: { code: string; message: string } | null;
  commands: Record<string, (args: Record<string, unknown>) => unknown>;
}

export function secretCommands(initial: Record<string, string> = {}): SecretCommands {
  const values = new Map(Object.entries(initial));
  const store: SecretCommands = {
    values,
    failure: null,
    commands: {},
  };
  const guarded =
    (run: (a: Record<string, unknown>) => unknown) =>
    (a: Record<string, unknown>): unknown => {
      if (store.failure) throw store.failure;
      return run(a);
    };
  store.commands = {
      secret_get: guarded((a) => values.get(String(a.key)) ?? null),
      secret_has: guarded((a) => values.has(String(a.key))),
      secret_set: guarded((a) => {
        if (String(a.value).length === 0) throw { code: "secret_empty", message: "Refusing to store an empty secret" };
        values.set(String(a.key), String(a.value));
        return null;
      }),
      secret_delete: guarded((a) => {
        values.delete(String(a.key));
        return null;
      }),
  };
  return store;
}

/** Starts the fake and points every provider's own address at it. */
export async function startFakeProviders(options?: { latencyMs?: number }): Promise<FakeAi> {
  const fake = await startFakeAi(options);
  setProviderAddressesForTests(fake.addresses);
  return fake;
}

export function stopFakeProviders(fake: FakeAi): Promise<void> {
  setProviderAddressesForTests({});
  return fake.close();
}
