-- node file reference
ALTER TABLE `node` ADD `file_bookmark` text;
--> statement-breakpoint
ALTER TABLE `node` ADD `file_path` text;
