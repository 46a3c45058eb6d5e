-- node embedding store
CREATE TABLE `node_embedding` (
	`node_id` text NOT NULL,
	`embedder_id` text NOT NULL,
	`dimensions` integer NOT NULL,
	`vector_base64` text NOT NULL,
	`created_at` integer DEFAULT (unixepoch()) NOT NULL,
	`updated_at` integer DEFAULT (unixepoch()) NOT NULL,
	PRIMARY KEY(`node_id`, `embedder_id`),
	FOREIGN KEY (`node_id`) REFERENCES `node`(`id`) ON UPDATE no action ON DELETE cascade
);
--> statement-breakpoint
CREATE INDEX `node_embedding_embedder_id_idx` ON `node_embedding` (`embedder_id`);
