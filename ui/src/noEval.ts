// The pages forbid eval. Without this the validator probes for it when the first schema is
// built, and every page load reports the probe as a policy violation.
import { z } from "zod";

z.config({ jitless: true });
