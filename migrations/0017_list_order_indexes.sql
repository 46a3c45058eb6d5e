-- list order indexes
-- The memo list reads every memo by name and every link by creation time: read in these
-- orders instead of sorted anew on every read.
CREATE INDEX IF NOT EXISTS `node_name_id_idx` ON `node` (`name`, `id`);
--> statement-breakpoint
CREATE INDEX IF NOT EXISTS `edge_created_at_id_idx` ON `edge` (`created_at`, `id`);
