// Imported first by the page's entry: the whole memo list's read goes out as soon as the
// workspace database is open, while the rest of the page's script is still being run.
import { readMemoListingEarly } from "./listing";

readMemoListingEarly();
