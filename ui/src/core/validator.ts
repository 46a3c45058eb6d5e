// The input validator, set up before any schema is built: the pages forbid eval, and without
// this it probes for eval with the first schema and every page reports the probe as a policy
// violation. Every schema module takes the validator from here.

import { z } from "zod";

z.config({ jitless: true });

export { z };
