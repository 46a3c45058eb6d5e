-- image pool, node_image join, and cover_image_hash
CREATE TABLE `image` (
	`hash` text PRIMARY KEY NOT NULL,
	`ext` text NOT NULL,
	`byte_size` integer NOT NULL,
	`created_at` integer DEFAULT (unixepoch()) NOT NULL
);
--> statement-breakpoint
CREATE TABLE `node_image` (
	`node_id` text NOT NULL,
	`hash` text NOT NULL,
	`source` text NOT NULL,
	`created_at` integer DEFAULT (unixepoch()) NOT NULL,
	PRIMARY KEY(`node_id`, `hash`, `source`),
	FOREIGN KEY (`node_id`) REFERENCES `node`(`id`) ON UPDATE no action ON DELETE cascade,
	FOREIGN KEY (`hash`) REFERENCES `image`(`hash`) ON UPDATE no action ON DELETE cascade,
	CONSTRAINT `node_image_source_check` CHECK (`source` IN ('cover', 'markdown'))
);
--> statement-breakpoint
CREATE INDEX `node_image_hash_idx` ON `node_image` (`hash`);
--> statement-breakpoint
ALTER TABLE `node` ADD `cover_image_hash` text REFERENCES `image`(`hash`) ON UPDATE no action ON DELETE no action;
